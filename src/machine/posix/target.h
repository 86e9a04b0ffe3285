// What a port is wired to, as the command line and the configuration file name it:
// file:PATH, tcp:HOST:PORT, cups:QUEUE (cups: for the default destination), a device path (its
// kind found from the device) or none.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/posix/channel.h"
#include "machine/posix/paper_settings.h"

namespace ks::posix {

enum class TargetKind : uint8_t {
    None,
    File,
    Tcp,
    ParallelDevice,
    UsbPrinterDevice,
    SerialDevice,
    PseudoTerminal,
    Paper,
    Cups,
};

struct Target {
    TargetKind kind = TargetKind::None;
    std::string path;     // the file or the device
    std::string queue;    // cups:, empty for the default destination
    std::string host;     // tcp:
    std::string port;     // tcp:, as written (a number)
    PaperSettings paper;  // paper: (path is OUT) and cups:

    bool is_serial_device() const { return kind == TargetKind::SerialDevice || kind == TargetKind::PseudoTerminal; }
    bool is_printer_device() const {
        return kind == TargetKind::ParallelDevice || kind == TargetKind::UsbPrinterDevice;
    }
};

// Parses a TARGET. A device must exist and be a printer or serial device; its kind comes
// from the device. On failure, why says what is wrong in a phrase that names the text.
std::optional<Target> parse_target(std::string_view text, std::string& why);

// The channel a target wires a port to.
std::unique_ptr<Channel> make_channel(const Target& target);

}  // namespace ks::posix
