#include "machine/posix/ports/serial_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "machine/posix/os/wait.h"

namespace ks::posix {

namespace {

struct BaudRate {
    speed_t speed;
    unsigned baud;
};

// clang-format off
// Baud-rate field (bits 7-5) of the initialisation byte.
constexpr std::array<BaudRate, 8> BaudRates = {{
    {B110, 110}, {B150, 150}, {B300, 300}, {B600, 600},
    {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
}};
// clang-format on
static_assert(BaudRates.size() == 8);

}  // namespace

LineSettings line_settings(uint8_t parameters) {
    LineSettings line;
    line.speed = BaudRates[parameters >> 5].speed;
    line.baud = BaudRates[parameters >> 5].baud;
    const unsigned parity = (parameters >> 3) & 3;
    line.parity = parity == 1 || parity == 3;
    line.odd = parity == 1;
    line.two_stop_bits = (parameters & 0x04) != 0;
    line.eight_bits = (parameters & 0x01) != 0;
    return line;
}

termios serial_termios(const termios& base, const LineSettings& line) {
    termios t = base;
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    t.c_iflag |= IGNBRK;
    if (line.parity) t.c_iflag |= INPCK;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CLOCAL | CREAD | (line.eight_bits ? CS8 : CS7);
    if (line.parity) t.c_cflag |= PARENB | (line.odd ? PARODD : 0);
    if (line.two_stop_bits) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, line.speed);
    cfsetospeed(&t, line.speed);
    return t;
}

bool line_matches(const termios& t, const LineSettings& line) {
    const tcflag_t mask = CSIZE | PARENB | PARODD | CSTOPB;
    const tcflag_t wanted = (line.eight_bits ? CS8 : CS7) | (line.parity ? PARENB : 0) |
                            (line.parity && line.odd ? PARODD : 0) | (line.two_stop_bits ? CSTOPB : 0);
    return cfgetospeed(&t) == line.speed && (t.c_cflag & mask) == wanted && (t.c_iflag & (IXON | IXOFF)) == 0;
}

SerialChannel::~SerialChannel() {
    if (fd_ >= 0) ::close(fd_);
}

bool SerialChannel::ensure_open() {
    if (fd_ >= 0 && hung_up()) {
        // The line went away (an adapter unplugged): open the name afresh, in case the
        // device is back.
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) return true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
}

bool SerialChannel::hung_up() const {
    pollfd p{fd_, POLLIN, 0};
    termios settings{};
    return (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) || tcgetattr(fd_, &settings) != 0;
}

// Programs the line and reads the settings back: a device that does not take them (a
// speed the adapter lacks, seven bits on a device that has only eight) fails the
// initialisation with a time-out, as a port that does not answer.
bool SerialChannel::line_ready() {
    if (!configured_) return false;
    if (fd_ >= 0 && !hung_up()) return true;
    // A pseudo terminal named by its own number is not looked for again: once its far end
    // has closed, the number may go to someone else's terminal. (A link to one, as socat
    // makes, names the line itself.)
    if (path_.rfind("/dev/pts/", 0) == 0) return false;
    // Looked for at every try: a name that is not there fails at once, and the first try
    // after the line is back finds it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios current{};
    if (tcgetattr(fd_, &current) != 0 ||
        tcsetattr(fd_, TCSANOW, &(current = serial_termios(current, line_settings(parameters_)))) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

SerialStatus SerialChannel::serial_init(uint8_t parameters) {
    configured_ = false;
    parameters_ = parameters;
    if (!ensure_open()) return {serial_line::TimeOut, 0};
    const LineSettings line = line_settings(parameters);
    termios current{};
    if (tcgetattr(fd_, &current) != 0) return {serial_line::TimeOut, 0};
    const termios wanted = serial_termios(current, line);
    const bool set = tcsetattr(fd_, TCSANOW, &wanted) == 0;
    if (!pty_) {
        termios back{};
        if (!set || tcgetattr(fd_, &back) != 0 || !line_matches(back, line)) return {serial_line::TimeOut, 0};
    }
    tcflush(fd_, TCIFLUSH);  // what the printer sent before belongs to the old settings
    configured_ = true;
    return serial_status();
}

uint8_t SerialChannel::serial_send(uint8_t byte) {
    if (!line_ready()) return serial_line::TimeOut;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (n == 1) return serial_status().line;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;  // EIO: the line has hung up
        wait_for_fd(fd_, POLLOUT, OneMillisecond);
    }
    return serial_line::TimeOut;
}

SerialReceive SerialChannel::serial_receive() {
    if (!configured_ || fd_ < 0) return {serial_line::TimeOut, 0};
    uint8_t byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    const uint8_t line = serial_status().line;
    if (n == 1) return {line, byte};
    return {static_cast<uint8_t>(line | serial_line::TimeOut), 0};
}

// Line status from the driver: data ready while bytes wait to be read, the transmitter empty
// once the output queue is; modem status from the modem lines where the driver has them
// (a pseudo terminal has none and counts as ready). A hung-up line times out.
SerialStatus SerialChannel::serial_status() {
    if (!line_ready()) return {serial_line::TimeOut, 0};
    SerialStatus status{0, 0};
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) status.line |= serial_line::DataReady;
    pollfd p{fd_, POLLIN, 0};
    if (waiting == 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return {serial_line::TimeOut, 0};
    }
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) {
        status.line |= serial_line::HoldingEmpty | serial_line::ShiftEmpty;
    }
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) == 0) {
        if (lines & TIOCM_CTS) status.modem |= serial_modem::ClearToSend;
        if (lines & TIOCM_DSR) status.modem |= serial_modem::DataSetReady;
        if (lines & TIOCM_RNG) status.modem |= serial_modem::Ring;
        if (lines & TIOCM_CAR) status.modem |= serial_modem::CarrierDetect;
    } else {
        status.modem = IdleSerialStatus.modem;
    }
    return status;
}

// A line that has hung up reports it at once: that is no change to wait for.
int SerialChannel::received_fd() { return configured_ && fd_ >= 0 && !hung_up() ? fd_ : -1; }

void SerialChannel::wait_for_change(long max_wait_ns) {
    // Woken by what the printer sends (XON); the transmitter draining is waited out.
    wait_for_fd(received_fd(), POLLIN, max_wait_ns);
}

}  // namespace ks::posix
