// A port wired to a serial device (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) or a pseudo
// terminal: raw termios set from the serial BIOS's initialisation byte, with the kernel's own
// XON/XOFF off (the program does flow control itself) and modem lines ignored for receiving.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "machine/posix/ports/channel.h"

namespace ks::posix {

// The line settings of a serial BIOS initialisation byte: bits 7-5 baud rate (110 to 9600),
// bits 4-3 parity (01 odd, 11 even, otherwise none), bit 2 two stop bits, bits 1-0 word length
// (10 seven bits, 11 eight bits; 0x and the like are taken as the low bit says).
struct LineSettings {
    speed_t speed = B9600;
    unsigned baud = 9600;
    bool parity = false;
    bool odd = false;
    bool two_stop_bits = false;
    bool eight_bits = true;
};
LineSettings line_settings(uint8_t parameters);

// termios in raw mode with the line settings applied to it.
termios serial_termios(const termios& base, const LineSettings& line);
// Whether the settings read back from the driver are those that were asked for.
bool line_matches(const termios& read_back, const LineSettings& line);

class SerialChannel final : public Channel {
public:
    // pty: a pseudo terminal, which has no line to set, so its settings are not checked.
    SerialChannel(std::string path, bool pty) : path_(std::move(path)), pty_(pty) {}
    ~SerialChannel() override;

    // A serial device on a parallel port: answers as an absent parallel port.
    uint8_t printer_status() override { return 0x00; }
    uint8_t printer_print(uint8_t) override { return printer_status::TimeOut; }

    SerialStatus serial_init(uint8_t parameters) override;
    uint8_t serial_send(uint8_t byte) override;
    SerialReceive serial_receive() override;
    SerialStatus serial_status() override;
    void wait_for_change(long max_wait_ns) override;
    int received_fd() override;

private:
    bool ensure_open();
    bool hung_up() const;
    // The programmed line, or, when it has hung up (an adapter unplugged, the far end of a
    // pseudo terminal closed), the same name opened again with the same settings once it is
    // back; false while it is not.
    bool line_ready();

    std::string path_;
    bool pty_;
    int fd_ = -1;
    bool configured_ = false;
    uint8_t parameters_ = 0;
};

}  // namespace ks::posix
