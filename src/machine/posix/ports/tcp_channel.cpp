#include "machine/posix/ports/tcp_channel.h"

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
        state_ = State::Connected;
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
        state_ = State::Connected;
        failed_ns_ = 0;
        return;
    }
    drop_connection();
    connect_failed(monotonic_ns());
}

// The printer has closed its end (or reset it). Bytes it sent on a COM port are left for
// the program to read first; on an LPT port they are read and dropped.
bool TcpChannel::peer_closed() {
    const short events = poll_now(fd_, POLLIN | POLLRDHUP);
    int waiting = 0;
    ioctl(fd_, FIONREAD, &waiting);
    if (keep_received_ && waiting > 0) return false;
    if (events & (POLLERR | POLLHUP | POLLRDHUP)) return true;
    if (!keep_received_ && (events & POLLIN)) {
        uint8_t discard[256];
        const ssize_t n = recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    }
    return false;
}

bool TcpChannel::ready_to_send() {
    if (state_ == State::Connected && peer_closed()) {
        drop_connection();
        failed_ns_ = 0;  // the printer closed it: connect again at once
    }
    if (state_ == State::Closed) start_connect();
    if (state_ == State::Connecting) finish_connect();
    if (state_ != State::Connected) return false;
    return (poll_now(fd_, POLLOUT) & POLLOUT) != 0;
}

bool TcpChannel::send_byte(uint8_t byte) {
    if (state_ != State::Connected) return false;
    for (;;) {
        const ssize_t n = send(fd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        drop_connection();  // EPIPE, ECONNRESET: the next byte connects again
        return false;
    }
}

void TcpChannel::drop_connection() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = State::Closed;
}

uint8_t TcpChannel::printer_status() {
    keep_received_ = false;
    return ready_to_send() ? ReadyPrinterStatus : printer_status::Selected;
}

uint8_t TcpChannel::printer_print(uint8_t byte) {
    if (send_byte(byte)) return ReadyPrinterStatus;
    return printer_status::Selected | printer_status::TimeOut;
}

SerialStatus TcpChannel::serial_init(uint8_t) {
    keep_received_ = true;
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
    if (state_ != State::Connected) ready_to_send();
    return send_byte(byte) ? IdleSerialStatus.line : serial_line::TimeOut;
}

SerialReceive TcpChannel::serial_receive() {
    if (state_ == State::Connected) {
        uint8_t byte = 0;
        const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT);
        if (n == 1) return {IdleSerialStatus.line, byte};
        if (n == 0) drop_connection();
    }
    return {serial_line::TimeOut, 0};
}

SerialStatus TcpChannel::serial_status() {
    keep_received_ = true;
    SerialStatus status{0, 0};
    if (ready_to_send()) status.line |= serial_line::HoldingEmpty | serial_line::ShiftEmpty;
    if (state_ == State::Connected) {
        status.modem = IdleSerialStatus.modem;
        int waiting = 0;
        if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) status.line |= serial_line::DataReady;
    }
    return status;
}

void TcpChannel::wait_for_change(long max_wait_ns) {
    if (fd_ < 0) {
        sleep_ns(max_wait_ns);
        return;
    }
    const short events = state_ == State::Connected ? (POLLOUT | (keep_received_ ? POLLIN : 0)) : POLLOUT;
    wait_for_fd(fd_, static_cast<short>(events), max_wait_ns);
}

}  // namespace ks::posix
