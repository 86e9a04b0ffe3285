#include "machine/posix/port_note.h"

#include "settings/settings_file.h"

namespace ks::posix {

namespace {

std::string display_name(uint8_t port) {
    std::string name = PortNames[port & 7];
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name + ":";
}

}  // namespace

std::string port_note(const Wiring& wiring, uint8_t port, PortTrouble trouble, const std::string& config_file) {
    const Target& target = wiring.ports[port & 7];
    const std::string name = display_name(port);
    const std::string option = std::string("--") + PortNames[port & 7];
    // Setup is reached only from a typing run, which needs the chosen port to open: a port
    // wired to a file that swallows everything opens always.
    const std::string via_setup =
        "start once with " + option + " file:/dev/null and choose another port in Setup (Shift+F1)";
    if (target.kind == TargetKind::None) {
        const std::string config = config_file.empty() ? "the configuration file" : config_file;
        return "the settings (" + std::string(SettingsFileName) + ") choose " + name +
               ", which is not wired in this run: wire it with " + option + " TARGET (or '" + PortNames[port & 7] +
               " = TARGET' in " + config + "), or " + via_setup;
    }
    if (trouble == PortTrouble::FailedToOpen) {
        return name + " (" + target.text + ") did not answer when it was opened: check the printer and its line, or " +
               via_setup;
    }
    return "the run ended at the busy prompt: " + name + " (" + target.text + ") did not take the byte";
}

std::string lost_bytes_note(const Wiring& wiring, uint8_t port, uint32_t bytes) {
    return display_name(port) + " (" + wiring.ports[port & 7].text +
           ") closed the connection with bytes in flight: up to " + std::to_string(bytes) +
           (bytes == 1 ? " byte" : " bytes") + " may not have been printed";
}

}  // namespace ks::posix
