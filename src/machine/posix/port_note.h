// The lines printed on stderr after the run, once the terminal is restored: when the run ended
// on a port that did not work (one the settings chose that this run does not wire, one that
// did not answer when it was opened, or one that left the program at the busy prompt), and for
// each printer that dropped a connection with bytes in flight.
#pragma once

#include <string>

#include "machine/posix/options.h"

namespace ks::posix {

enum class PortTrouble : uint8_t {
    FailedToOpen,  // "Error Initializing Port"
    GaveUp,        // the run ended at the busy prompt
};

// port: 0-3 LPT1-LPT4, 4-7 COM1-COM4; config_file: the configuration file's path.
std::string port_note(const Wiring& wiring, uint8_t port, PortTrouble trouble, const std::string& config_file);

// The line for a port whose printer dropped the connection with bytes in flight: how many of
// the bytes sent may not have been printed.
std::string lost_bytes_note(const Wiring& wiring, uint8_t port, uint32_t bytes);

}  // namespace ks::posix
