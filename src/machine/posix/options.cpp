#include "machine/posix/options.h"

#include <sys/stat.h>

#include <string_view>

#include "machine/posix/resolver.h"

namespace ks::posix {

const char UsageText[] =
    "Usage: keystrike [--lpt1 TARGET] ... [--lpt4 TARGET] [--com1 TARGET] ... [--com4 TARGET]\n"
    "                 [--list-printers] [--resubmit] [--help] [--version]\n"
    "\n"
    "Turns a printer into a typewriter. Each port is wired to a TARGET:\n"
    "  file:PATH       append the printer's bytes to a file\n"
    "  tcp:HOST:PORT   a network printer's raw port (often 9100)\n"
    "  cups:QUEUE      a page printer of the CUPS print service (cups: for the default one):\n"
    "                  each finished page is printed as one job\n"
    "  /dev/...        a printer or serial device: /dev/usb/lp0, /dev/lp0, /dev/ttyUSB0, /dev/ttyS0\n"
    "  none            nothing attached\n"
    "  paper:OUT.pdf   the printer emulator: the pages as PDF (or .png, .txt), the bytes in OUT.prn\n"
    "LPT1 is file:lpt1.prn in the current directory unless wired otherwise; the other ports\n"
    "have nothing attached. Wiring can be kept in $XDG_CONFIG_HOME/keystrike/keystrike.conf\n"
    "(~/.config/keystrike/keystrike.conf), one 'lpt1 = TARGET' a line; the command line wins.\n"
    "\n"
    "  --list-printers       list the printers and serial ports of this machine and the CUPS queues\n"
    "  --paper-profile NAME  plain, epson or diablo for paper: and cups: targets (default: the printer category's)\n"
    "  --paper-size SIZE     a4, letter, legal or WxH in mm or in (default: /etc/papersize, else a4)\n"
    "  --paper-form FORM.pdf print over the pages of a PDF form\n"
    "  --paper-origin X,Y    where the printer's top-left margin lies on the sheet, in mm (default 0,0)\n"
    "  --resubmit  print the pages that earlier runs kept (the print service was down)\n"
    "              without asking\n"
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
        if (arg == "--resubmit") {
            result.resubmit = true;
            continue;
        }
        if (arg == "--list-printers") {
            result.list_printers = true;
            continue;
        }
        bool used_next = false;
        std::string paper_error;
        if (take_paper_option(arg, i + 1 < argc ? argv[i + 1] : nullptr, used_next, result.paper, paper_error)) {
            if (!paper_error.empty()) {
                error = paper_error;
                return std::nullopt;
            }
            i += used_next ? 1 : 0;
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

namespace {

constexpr const char* DefaultLpt1 = "lpt1.prn";

std::string upper(const char* name) {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

// A device may serve one port only: two channels on one line would mix their bytes.
bool shares_a_device(const Wiring& wiring, int p, std::string& error) {
    struct stat mine {};
    if (!wiring.ports[p].is_device() || stat(wiring.ports[p].path.c_str(), &mine) != 0) return false;
    for (int q = 0; q < p; ++q) {
        struct stat other {};
        if (!wiring.ports[q].is_device() || stat(wiring.ports[q].path.c_str(), &other) != 0) continue;
        if (other.st_rdev != mine.st_rdev) continue;
        error = wiring.origins[p] + ": " + wiring.ports[p].path + " is already wired to " + upper(PortNames[q]) + " (" +
                wiring.origins[q] + "); a device can serve one port only";
        return true;
    }
    return false;
}

}  // namespace

std::optional<Wiring> wire_ports(const CommandLine& command_line, const ConfigFile& config, std::string& error) {
    Wiring wiring;
    wiring.ports[0].kind = TargetKind::File;
    wiring.ports[0].path = DefaultLpt1;
    wiring.ports[0].text = std::string("file:") + DefaultLpt1;
    for (Target& t : wiring.ports) {
        if (t.text.empty()) t.text = "none";
    }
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
        wiring.origins[p] = origin;
        std::string why;
        const std::optional<Target> target = parse_target(*text, why);
        const bool serial_port = p >= 4;
        if (target && target->is_serial_device() && !serial_port) {
            why = target->path + " is a serial device: wire it to a COM port";
        } else if (target && target->is_printer_device() && serial_port) {
            why = target->path + " is a printer device: wire it to an LPT port";
        } else if (target) {
            wiring.ports[p] = *target;
            wiring.ports[p].paper = merged(command_line.paper, config.paper);
            if (shares_a_device(wiring, p, error)) return std::nullopt;
            continue;
        }
        error = origin + ": " + why;
        return std::nullopt;
    }
    // A current directory that was deleted is the program's to report (Invalid Drive), and the
    // run goes on; the default printer file there then shows as a busy printer.
    struct stat here {};
    const bool directory_gone = stat(".", &here) == 0 && here.st_nlink == 0;
    if (wiring.origins[0].empty() && !directory_gone) {
        if (const std::string problem = file_target_problem(DefaultLpt1); !problem.empty()) {
            error = std::string("--lpt1 is not given, so LPT1 is file:") + DefaultLpt1 + ": " + problem +
                    " (wire LPT1 with --lpt1 TARGET, or --lpt1 none)";
            return std::nullopt;
        }
    }
    return wiring;
}

bool resolve_wiring(Wiring& wiring, long max_wait_ns, std::string& error) {
    std::array<Target*, PortCount> targets{};
    for (int p = 0; p < PortCount; ++p) targets[p] = &wiring.ports[p];
    size_t at = 0;
    std::string why;
    if (resolve_hosts(targets, max_wait_ns, at, why)) return true;
    error = wiring.origins[at] + ": " + wiring.ports[at].text + ": " + why;
    return false;
}

}  // namespace ks::posix
