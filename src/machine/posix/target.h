// What a port is wired to, as the command line and the configuration file name it:
// file:PATH, tcp:HOST:PORT, cups:QUEUE (cups: for the default destination), a device path (its
// kind found from the device) or none.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/posix/paper_settings.h"
#include "machine/posix/ports/channel.h"
#include "machine/posix/ports/net_address.h"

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
    std::string text;                   // as the user wrote it (for messages)
    std::string path;                   // the file or the device
    std::string queue;                  // cups:, empty for the default destination; ipp:// and ipps://: the URI
    std::string host;                   // tcp:
    std::string port;                   // tcp:, as written (a number)
    std::vector<NetAddress> addresses;  // tcp:, filled in by resolve_hosts
    PaperSettings paper;                // paper: (path is OUT) and cups:

    bool is_serial_device() const { return kind == TargetKind::SerialDevice || kind == TargetKind::PseudoTerminal; }
    bool is_printer_device() const {
        return kind == TargetKind::ParallelDevice || kind == TargetKind::UsbPrinterDevice;
    }
    bool is_device() const { return is_serial_device() || is_printer_device(); }
};

// Parses a TARGET and checks that it can work: a device must exist, be a printer or serial
// device and be open to the user; a file must be one the user can write, or can create in
// an existing directory. On failure, why says what is wrong in a phrase that names the text.
std::optional<Target> parse_target(std::string_view text, std::string& why);

// Whether a file target at path can be written; empty when it can, else the reason.
std::string file_target_problem(const std::string& path);

// The channel a target wires a port to.
std::unique_ptr<Channel> make_channel(const Target& target);

}  // namespace ks::posix
