#include "machine/posix/ports/tcp_channel.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "machine/posix/os/wait.h"

namespace ks::posix {

namespace {

// How long a COM port's initialisation waits for the connection.
constexpr long ConnectWaitNs = 2'000'000'000;

constexpr uint8_t LineFeed = 0x0A;

short poll_now(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 ? p.revents : 0;
}

}  // namespace

TcpChannel::~TcpChannel() { drop_connection(); }

// The next attempt waits a little and goes to the next address the name had.
void TcpChannel::connect_failed(int64_t now) {
    failed_ns_ = now;
    if (!addresses_.empty()) next_address_ = (next_address_ + 1) % addresses_.size();
}

void TcpChannel::start_connect() {
    const int64_t now = monotonic_ns();
    if (failed_ns_ != 0 && now - failed_ns_ < RetryNs) return;
    if (addresses_.empty()) {
        failed_ns_ = now;
        return;
    }
    const NetAddress& a = addresses_[next_address_];
    fd_ = socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        connect_failed(now);
        return;
    }
    const int one = 1;
    const int unsent = UnsentLimit;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
        connected();
    } else if (errno == EINPROGRESS) {
        state_ = State::Connecting;
        connecting_since_ns_ = now;
    } else {
        drop_connection();
        connect_failed(now);
    }
}

void TcpChannel::finish_connect() {
    const short events = poll_now(fd_, POLLOUT);
    if (events == 0) {
        // No answer at all (a printer switched off, packets dropped): try again, at the next
        // address if there is one.
        const int64_t now = monotonic_ns();
        if (now - connecting_since_ns_ < ConnectTimeoutNs) return;
        drop_connection();
        connect_failed(now);
        return;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
        connected();
        failed_ns_ = 0;
        return;
    }
    drop_connection();
    connect_failed(monotonic_ns());
}

void TcpChannel::connected() {
    state_ = State::Connected;
    sent_in_line_ = 0;
    sent_on_connection_ = 0;
}

// TCP cannot tell which bytes the printer read: a reset means it threw some away unread, and
// a close before it acknowledged them all leaves them unread. Either way the bytes of the
// current line may be gone, and the program must hear of it (the busy prompt) rather than go
// on over a new connection. A close after everything was acknowledged is the printer's
// ordinary way of ending a job: the next byte connects again at once.
void TcpChannel::peer_dropped(bool reset) {
    int unacknowledged = 0;
    if (!reset && ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0) unacknowledged = 0;
    if ((reset || unacknowledged > 0) && sent_on_connection_ > 0) {
        lost_ = true;
        bytes_maybe_lost_ += sent_in_line_;
    }
    drop_connection();
    failed_ns_ = 0;
}

// The printer has closed its end (or reset it). Bytes it sent on a COM port are left for
// the program to read first; on an LPT port they are read and dropped.
bool TcpChannel::peer_closed() {
    const short events = poll_now(fd_, POLLIN | POLLRDHUP);
    int waiting = 0;
    ioctl(fd_, FIONREAD, &waiting);
    if (keep_received_ && waiting > 0) return false;
    if (events & (POLLERR | POLLHUP | POLLRDHUP)) {
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
        peer_dropped(error != 0);
        return true;
    }
    if (!keep_received_ && (events & POLLIN)) {
        uint8_t discard[256];
        const ssize_t n = recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            peer_dropped(n < 0);
            return true;
        }
    }
    return false;
}

bool TcpChannel::ready_to_send() {
    if (state_ == State::Connected) peer_closed();
    if (state_ == State::Closed) start_connect();
    if (state_ == State::Connecting) finish_connect();
    if (state_ != State::Connected) return false;
    return (poll_now(fd_, POLLOUT) & POLLOUT) != 0;
}

bool TcpChannel::send_byte(uint8_t byte) {
    if (state_ != State::Connected) return false;
    for (;;) {
        const ssize_t n = send(fd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == 1) {
            if (byte == LineFeed) sent_in_line_ = 0;
            ++sent_in_line_;
            ++sent_on_connection_;
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        peer_dropped(true);  // EPIPE, ECONNRESET
        return false;
    }
}

void TcpChannel::drop_connection() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
}

void TcpChannel::program_gave_up() { lost_ = false; }

// After a lost connection every attempt fails (the status is ready, the byte is not taken), so
// that the program gives up on the byte at once and shows the busy prompt.
uint8_t TcpChannel::printer_status() {
    keep_received_ = false;
    if (lost_) return ReadyPrinterStatus;
    return ready_to_send() ? ReadyPrinterStatus : printer_status::Selected;
}

uint8_t TcpChannel::printer_print(uint8_t byte) {
    if (!lost_ && send_byte(byte)) return ReadyPrinterStatus;
    return printer_status::Selected | printer_status::TimeOut;
}

SerialStatus TcpChannel::serial_init(uint8_t) {
    keep_received_ = true;
    lost_ = false;
    failed_ns_ = 0;
    const int64_t deadline = monotonic_ns() + ConnectWaitNs;
    while (!ready_to_send() && state_ != State::Connected && monotonic_ns() < deadline) {
        if (state_ == State::Closed && failed_ns_ != 0) break;  // refused or not found
        wait_for_change(10 * OneMillisecond);
    }
    if (state_ != State::Connected) return {serial_line::TimeOut, 0};
    return serial_status();
}

uint8_t TcpChannel::serial_send(uint8_t byte) {
    if (lost_) return serial_line::TimeOut;
    if (state_ != State::Connected) ready_to_send();
    return send_byte(byte) ? IdleSerialStatus.line : serial_line::TimeOut;
}

SerialReceive TcpChannel::serial_receive() {
    if (state_ == State::Connected) {
        uint8_t byte = 0;
        const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT);
        if (n == 1) return {IdleSerialStatus.line, byte};
        if (n == 0) peer_dropped(false);
    }
    return {serial_line::TimeOut, 0};
}

SerialStatus TcpChannel::serial_status() {
    keep_received_ = true;
    if (lost_) return IdleSerialStatus;
    SerialStatus status{0, 0};
    if (ready_to_send()) status.line |= serial_line::HoldingEmpty | serial_line::ShiftEmpty;
    if (state_ == State::Connected) {
        status.modem = IdleSerialStatus.modem;
        int waiting = 0;
        if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) status.line |= serial_line::DataReady;
    }
    return status;
}

int TcpChannel::received_fd() { return state_ == State::Connected ? fd_ : -1; }

void TcpChannel::wait_for_change(long max_wait_ns) {
    if (fd_ < 0) {
        sleep_ns(max_wait_ns);
        return;
    }
    const short events = state_ == State::Connected ? (POLLOUT | (keep_received_ ? POLLIN : 0)) : POLLOUT;
    wait_for_fd(fd_, static_cast<short>(events), max_wait_ns);
}

}  // namespace ks::posix
