// The command line and the port wiring it and the configuration file give:
//   keystrike [--lpt1 TARGET] ... [--lpt4 TARGET] [--com1 TARGET] ... [--com4 TARGET]
//             [--paper-* VALUE] [--list-printers] [--resubmit[=all]] [--help] [--version]
#pragma once

#include <array>
#include <optional>
#include <string>

#include "machine/posix/config.h"
#include "machine/posix/target.h"

namespace ks::posix {

struct CommandLine {
    std::array<std::optional<std::string>, PortCount> ports;  // TARGET texts, by port
    bool help = false;
    bool list_printers = false;
    bool version = false;
    PaperSettings paper;        // for every paper: target
    bool resubmit = false;      // pages kept from earlier runs go to their printers without asking
    bool resubmit_all = false;  // --resubmit=all: also those that may have been printed already
};

// Parsed by getopt_long, afresh on each call: a value follows its option or an "=", and a long
// option may be cut short while it stays clear. On failure, error is one line that names the
// option or argument at fault.
std::optional<CommandLine> parse_command_line(int argc, const char* const* argv, std::string& error);

// The usage text that --help prints, the Ctrl keys that are PC keys among its keys.
std::string usage_text();

// Every port's wiring: the command line over the configuration file over the defaults
// (LPT1 to the file lpt1.prn in the current directory, nothing on the others).
struct Wiring {
    std::array<Target, PortCount> ports;
    // Where each port's wiring came from, for messages: "--lpt1", "FILE:LINE: lpt1", or empty
    // for the defaults.
    std::array<std::string, PortCount> origins;
};

// On failure, error names the option or the configuration line whose target is at fault, or
// the default that cannot work, and the reason. A device named for two ports is refused.
std::optional<Wiring> wire_ports(const CommandLine& command_line, const ConfigFile& config, std::string& error);

// Looks up the names of the network printers (at most max_wait_ns); on failure, error names
// the option and the target.
bool resolve_wiring(Wiring& wiring, long max_wait_ns, std::string& error);

}  // namespace ks::posix
