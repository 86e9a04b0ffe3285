// The parallel and serial port drivers: opening a port, sending bytes with the busy-wait and
// give-up rule, and XON/XOFF kept by the program itself.
#pragma once

#include <array>
#include <cstdint>

#include "common/result.h"
#include "control/current_settings.h"
#include "files/file_library.h"
#include "machine/machine.h"

namespace ks {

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
    Machine& machine_;
    FileLibrary& files_;
    const CurrentSettings& settings_;
    uint8_t* staging_;
    FileRecord printer_record_;
};

}  // namespace ks
