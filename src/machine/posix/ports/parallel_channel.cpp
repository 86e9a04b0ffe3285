#include "machine/posix/ports/parallel_channel.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "machine/posix/os/wait.h"

namespace ks::posix {

namespace {

class LpDeviceFile final : public LpDevice {
public:
    explicit LpDeviceFile(std::string path) : path_(std::move(path)) {}
    ~LpDeviceFile() override { close_device(); }

    int get_status(uint8_t& status) override {
        if (!ensure_open()) return ENODEV;
        int value = 0;
        if (ioctl(fd_, LPGETSTATUS, &value) != 0) return gone(errno);
        status = static_cast<uint8_t>(value);
        return 0;
    }

    int write_byte(uint8_t byte) override {
        if (!ensure_open()) return ENODEV;
        for (;;) {
            const ssize_t n = ::write(fd_, &byte, 1);
            if (n == 1) return 0;
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return EAGAIN;
            return gone(errno);
        }
    }

    bool writable(long wait_ns) override {
        if (!ensure_open()) return false;
        const short events = wait_for_fd(fd_, POLLOUT, wait_ns);
        return (events & POLLOUT) != 0 && (events & (POLLERR | POLLHUP)) == 0;
    }

private:
    bool ensure_open() {
        if (fd_ >= 0) return true;
        const int64_t now = monotonic_ns();
        if (tried_ns_ != 0 && now - tried_ns_ < 1'000'000'000) return false;
        tried_ns_ = now;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return false;
        // Errors (out of paper, off line) are reported at once instead of being waited out.
        ioctl(fd_, LPABORT, 1);
        return true;
    }

    // A device that has been unplugged answers ENODEV from then on: close it and try again
    // later.
    int gone(int error) {
        if (error == ENODEV || error == ENXIO) close_device();
        return error;
    }

    void close_device() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    int64_t tried_ns_ = 0;
};

// The bits a write error sets in the status the print service returns.
uint8_t print_failure(uint8_t status, int error) {
    status |= printer_status::TimeOut;
    switch (error) {
        case EAGAIN: return static_cast<uint8_t>(status & ~printer_status::NotBusy);
        case ENOSPC: return status | printer_status::OutOfPaper;
        case EIO: return status | printer_status::IoError;
        default: return status;
    }
}

}  // namespace

std::unique_ptr<LpDevice> open_lp_device(std::string path) { return std::make_unique<LpDeviceFile>(std::move(path)); }

uint8_t ParallelChannel::printer_status() {
    if (driver_ == Driver::Usb) return last_status_ = usb_status();
    uint8_t port = 0;
    if (device_->get_status(port) != 0) return last_status_ = 0x00;  // no device: an absent port
    return last_status_ = bios_status_from_port(port);
}

// The USB printer: busy while the driver still holds a write (poll), and paper and error
// from the printer's own report, asked for at most once a second. A report of 00h means the
// printer does not report its state; it is then taken as selected and without fault.
uint8_t ParallelChannel::usb_status() {
    const int64_t now = monotonic_ns();
    if (usb_asked_ns_ == 0 || now - usb_asked_ns_ >= UsbStatusAgeNs) {
        uint8_t port = 0;
        const int error = device_->get_status(port);
        usb_device_present_ = error != ENODEV && error != ENXIO && error != ENOENT;
        usb_port_status_ = error == 0 ? port : 0;
        usb_asked_ns_ = now;
    }
    if (!usb_device_present_) return 0x00;
    uint8_t status = printer_status::Selected;
    if (usb_port_status_ != 0) status = static_cast<uint8_t>(bios_status_from_port(usb_port_status_) & 0x38);
    if (device_->writable(0)) status |= printer_status::NotBusy;
    return status;
}

uint8_t ParallelChannel::printer_print(uint8_t byte) {
    const int error = device_->write_byte(byte);
    if (error == 0) return static_cast<uint8_t>(last_status_ & ~printer_status::TimeOut);
    if (driver_ == Driver::Usb) usb_asked_ns_ = 0;  // ask the printer what went wrong
    return print_failure(last_status_, error);
}

void ParallelChannel::wait_for_change(long max_wait_ns) {
    // A busy USB printer is waited for with poll; the parallel driver cannot be polled (it
    // always says writable), and a printer out of paper or off line takes no byte however
    // writable its driver is.
    const bool waiting_for_driver =
        driver_ == Driver::Usb && usb_device_present_ && (last_status_ & printer_status::NotBusy) == 0;
    if (waiting_for_driver) {
        device_->writable(max_wait_ns);
        return;
    }
    sleep_ns(max_wait_ns);
}

}  // namespace ks::posix
