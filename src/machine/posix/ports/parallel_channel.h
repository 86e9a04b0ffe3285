// A port wired to a Linux printer device: the parallel port driver (/dev/lp*) or the USB
// printer driver (/dev/usb/lp*). Both take bytes through non-blocking writes that fail with
// EAGAIN (busy), ENOSPC (out of paper) or EIO (off line, fault) while LPABORT is set, and
// report the printer's status byte through LPGETSTATUS. The parallel driver reads the status
// lines at once; the USB driver asks the printer over the bus, so it is asked seldom and poll
// tells whether the printer is taking data.
#pragma once

#include <memory>
#include <string>

#include "machine/posix/ports/channel.h"

namespace ks::posix {

// The calls a printer driver answers; a real device or a test's fake.
class LpDevice {
public:
    virtual ~LpDevice() = default;
    // LPGETSTATUS: 0 with the status byte, or an errno (ENODEV when the device is gone).
    virtual int get_status(uint8_t& status) = 0;
    // A non-blocking write of one byte: 0 when the driver took it, or an errno.
    virtual int write_byte(uint8_t byte) = 0;
    // poll for POLLOUT, waiting up to wait_ns: true when a write would not block.
    virtual bool writable(long wait_ns) = 0;
};

// The device file, opened when first used (non-blocking, LPABORT set) and opened again after
// it has gone away (a USB printer switched off), at most once a second.
std::unique_ptr<LpDevice> open_lp_device(std::string path);

// The status lines of a parallel port (LPGETSTATUS, as the port's status register: busy
// inverted, acknowledge and error active low) as the printer BIOS's status bits.
constexpr uint8_t bios_status_from_port(uint8_t port) { return static_cast<uint8_t>((port & 0xF8) ^ 0x48); }

class ParallelChannel final : public Channel {
public:
    enum class Driver : uint8_t { Parallel, Usb };

    ParallelChannel(std::unique_ptr<LpDevice> device, Driver driver) : device_(std::move(device)), driver_(driver) {}

    uint8_t printer_status() override;
    uint8_t printer_print(uint8_t byte) override;
    // A printer device on a serial port: it answers as a port where nothing is attached.
    SerialStatus serial_init(uint8_t) override { return {serial_line::TimeOut, 0}; }
    uint8_t serial_send(uint8_t) override { return serial_line::TimeOut; }
    SerialReceive serial_receive() override { return {serial_line::TimeOut, 0}; }
    SerialStatus serial_status() override { return {serial_line::TimeOut, 0}; }
    void wait_for_change(long max_wait_ns) override;

    // How long the USB printer's own status report is kept before it is asked again.
    static constexpr long UsbStatusAgeNs = 1'000'000'000;

private:
    uint8_t usb_status();

    std::unique_ptr<LpDevice> device_;
    Driver driver_;
    uint8_t last_status_ = 0;
    // The USB printer's last status report, and when it was asked (0: ask at the next read).
    uint8_t usb_port_status_ = 0;
    bool usb_device_present_ = false;
    int64_t usb_asked_ns_ = 0;
};

}  // namespace ks::posix
