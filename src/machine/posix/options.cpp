#include "machine/posix/options.h"

#include <string_view>

namespace ks::posix {

const char UsageText[] =
    "Usage: keystrike [--lpt1 TARGET] ... [--lpt4 TARGET] [--com1 TARGET] ... [--com4 TARGET]\n"
    "                 [--help] [--version]\n"
    "\n"
    "Turns a printer into a typewriter. Each port is wired to a TARGET:\n"
    "  file:PATH       append the printer's bytes to a file\n"
    "  tcp:HOST:PORT   a network printer's raw port (often 9100)\n"
    "  /dev/...        a printer or serial device: /dev/usb/lp0, /dev/lp0, /dev/ttyUSB0, /dev/ttyS0\n"
    "  none            nothing attached\n"
    "LPT1 is file:lpt1.prn in the current directory unless wired otherwise; the other ports\n"
    "have nothing attached. Wiring can be kept in $XDG_CONFIG_HOME/keystrike/keystrike.conf\n"
    "(~/.config/keystrike/keystrike.conf), one 'lpt1 = TARGET' a line; the command line wins.\n"
    "\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Keys while typing (with the names the screens give them):\n"
    "  Enter           print the line (in character mode, where each key prints at\n"
    "                  once: start a new line)\n"
    "  F7, Alt+=       Exit: leave Keystrike\n"
    "  F1              Cancel: leave as well; the line not yet printed is discarded\n"
    "  Shift+F1        Setup: printer category, mode, port and serial settings\n"
    "  Shift+F8        Format: put a printer command into the line, its bytes in\n"
    "                  decimal (<27>E is Esc E)\n"
    "  Ctrl+F4         Move: bring the last printed line back for editing (F4 on\n"
    "                  the Linux console, which sends Ctrl+F4 as F4)\n"
    "  Up, Down        the paper one line back, one line on\n"
    "  Left, Right     the cursor and the print head one column\n"
    "  Home Left       to the left edge of the line on screen (also PgUp)\n"
    "  Home Right      to the right edge of the line on screen (also PgDn)\n"
    "  Home Home Left  to the start of the line\n"
    "  Home Home Right to the end of the line (also End)\n"
    "  Backspace, Del  delete before or at the cursor (in character mode: move)\n"
    "  Ctrl+End        delete from the cursor to the end of the line\n"
    "  Ctrl+PgDn       discard the whole line; the head goes back to the margin\n"
    "  Ctrl+2          compose (also Ctrl+Space): Ctrl+2 e ' types e acute, byte 130\n"
    "Keys at a prompt (Setup's \"Selection:\", Format's command):\n"
    "  Enter, F7       accept (also F2, Tab, Up, Down)\n"
    "  F1, Esc         cancel\n"
    "  Ins             typeover on or off\n"
    "  Ctrl+End        delete to the end (also Ctrl+PgDn); Home sequences as above\n"
    "Keys at *PRINTER BUSY*:\n"
    "  Enter           send the byte again\n"
    "  F7, F1          give up: leave Keystrike\n"
    "A terminal smaller than 80 columns by 24 rows shows a message instead; keys\n"
    "typed meanwhile wait until it is larger, and Ctrl+C then ends Keystrike.\n";

std::optional<CommandLine> parse_command_line(int argc, const char* const* argv, std::string& error) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--version") {
            result.version = true;
            continue;
        }
        bool matched = false;
        for (int p = 0; p < PortCount && !matched; ++p) {
            const std::string option = std::string("--") + PortNames[p];
            if (arg == option) {
                if (i + 1 >= argc) {
                    error = option + " needs a TARGET (try --help)";
                    return std::nullopt;
                }
                result.ports[p] = argv[++i];
                matched = true;
            } else if (arg.substr(0, option.size() + 1) == option + "=") {
                result.ports[p] = std::string(arg.substr(option.size() + 1));
                matched = true;
            }
        }
        if (matched) continue;
        if (!arg.empty() && arg.front() == '-') error = "unknown option '" + std::string(arg) + "' (try --help)";
        else error = "unexpected argument '" + std::string(arg) + "' (try --help)";
        return std::nullopt;
    }
    return result;
}

std::optional<Wiring> wire_ports(const CommandLine& command_line, const ConfigFile& config, std::string& error) {
    Wiring wiring;
    wiring.ports[0].kind = TargetKind::File;
    wiring.ports[0].path = "lpt1.prn";
    for (int p = 0; p < PortCount; ++p) {
        std::string origin;
        std::optional<std::string> text;
        if (command_line.ports[p]) {
            text = command_line.ports[p];
            origin = std::string("--") + PortNames[p];
        } else if (config.ports[p]) {
            text = config.ports[p];
            origin = *config.where[p] + ": " + PortNames[p];
        }
        if (!text) continue;
        std::string why;
        const std::optional<Target> target = parse_target(*text, why);
        const bool serial_port = p >= 4;
        if (target && target->is_serial_device() && !serial_port) {
            why = target->path + " is a serial device: wire it to a COM port";
        } else if (target && target->is_printer_device() && serial_port) {
            why = target->path + " is a printer device: wire it to an LPT port";
        } else if (target) {
            wiring.ports[p] = *target;
            continue;
        }
        error = origin + ": " + why;
        return std::nullopt;
    }
    return wiring;
}

}  // namespace ks::posix
