// The parallel and serial port drivers: opening a port, sending bytes with the busy-wait and
// give-up rule, and XON/XOFF kept by the program itself.
#pragma once

#include <array>
#include <cstdint>

#include "common/result.h"
#include "files/file_library.h"
#include "machine/machine.h"
#include "settings/current_settings.h"

namespace ks {

// SerialSettings: the serial BIOS's initialisation byte, except that bit 1 carries the
// XON/XOFF choice.
//   bits 7-5  baud rate: 0 = 110, 1 = 150, 2 = 300, 3 = 600, 4 = 1200, 5 = 2400, 6 = 4800, 7 = 9600
//   bits 4-3  parity: 01 odd, 11 even, 00 and 10 none
//   bit 2     stop bits: 0 one, 1 two
//   bit 1     XON/XOFF: 1 yes, 0 no
//   bit 0     word length: 0 = 7 bits, 1 = 8 bits
namespace serial_settings {
inline constexpr uint8_t XonXoff = 0x02;
// Forced on when a port is programmed, so that the BIOS's word-length field (bits 1-0) reads
// 10 for 7 bits and 11 for 8 bits.
inline constexpr uint8_t WordLengthHigh = 0x02;
}  // namespace serial_settings

// SerialPortFlags bits, one byte per serial port.
namespace serial_port_flag {
inline constexpr uint8_t Paused = 0x01;   // the printer sent XOFF and no XON since
inline constexpr uint8_t XonXoff = 0x02;  // XON/XOFF is in use on this port
}  // namespace serial_port_flag

inline constexpr uint8_t PortCount = 8;  // LPT1: to LPT4:, COM1: to COM4:
inline constexpr uint16_t PrinterGiveUpAbove = 5000;

class Ports final : public DeviceWriter {
public:
    // staging: the typing engine's 256-byte output staging area, which write_to_printer reads.
    Ports(Machine& machine, FileLibrary& files, const CurrentSettings& settings, uint8_t* staging);

    Result open_port();
    Result close_port();
    Result init_serial_port(uint8_t serial_settings, uint8_t serial_port);
    Result write_to_printer(uint16_t count);
    Result device_write(FileRecord& record) override;
    Result send_byte(uint8_t byte, uint8_t port);

    // Busy polls (+1) and failed attempts (+2000); the drivers give up above 5000 and only
    // the typing engine resets it.
    uint16_t printer_wait_count = 0;
    // Per serial port: bit 1 XON/XOFF in use, bit 0 paused by XOFF.
    std::array<uint8_t, 4> serial_port_flags{};

private:
    enum class Attempt : uint8_t { Sent, Busy, Failed };

    Attempt parallel_attempt(uint8_t byte, uint8_t printer);
    Attempt serial_attempt(uint8_t byte, uint8_t serial_port);
    Attempt serial_attempt_xon_xoff(uint8_t byte, uint8_t serial_port);
    // false when the port's status times out (no port there).
    bool drain_serial_input(uint8_t serial_port);

    Machine& machine_;
    FileLibrary& files_;
    const CurrentSettings& settings_;
    uint8_t* staging_;
    FileRecord printer_record_;
};

}  // namespace ks
