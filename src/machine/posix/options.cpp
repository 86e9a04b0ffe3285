/*
 * Turns the program's arguments into a port wiring in three steps that run in order. Parsing reads
 * the arguments through getopt_long into a CommandLine of raw target texts and flags. Wiring then
 * picks a text for each port from the command line, the configuration or the default, parses it
 * and checks it against the kind of port and the devices already wired. Last, the host names among
 * the wired targets are looked up. The option table built here drives both the parsing and the
 * error messages, and a step that fails hands its caller a message in error and no usable result.
 */
#include "machine/posix/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <iterator>
#include <string_view>
#include <vector>

#include "machine/posix/ctrl_keys.h"
#include "machine/posix/resolver.h"

namespace ks::posix {

namespace {

// The usage text is kept in two halves because the help for the Ctrl keys is made at run time and
// goes between them. This half therefore ends inside the list of typing keys, with a line break,
// so that the inserted lines continue the list.
const char UsageHead[] =
    "Usage: keystrike [--lpt1 TARGET] ... [--lpt4 TARGET]\n"
    "                 [--com1 TARGET] ... [--com4 TARGET] [--paper-* VALUE]\n"
    "                 [--list-printers] [--resubmit[=all]] [--help] [--version]\n"
    "\n"
    "Turns a printer into a typewriter. Each port is wired to a TARGET:\n"
    "  file:PATH       append the printer's bytes to a file\n"
    "  tcp:HOST:PORT   a network printer's raw port (often 9100)\n"
    "  cups:QUEUE      a page printer of the CUPS print service (cups: for the\n"
    "                  default one): each finished page is printed as one job\n"
    "  ipp://HOST[:PORT]/PATH  an IPP Everywhere printer without a queue (and\n"
    "                  ipps://): its pages printed straight to it, as cups: does\n"
    "  /dev/...        a printer or serial device: /dev/usb/lp0, /dev/lp0,\n"
    "                  /dev/ttyUSB0, /dev/ttyS0\n"
    "  none            nothing attached\n"
    "  paper:OUT.pdf   the printer emulator: the pages as PDF (or .png, .txt),\n"
    "                  the bytes in OUT.prn\n"
    "LPT1 is file:lpt1.prn in the current directory unless wired otherwise; the\n"
    "other ports have nothing attached. Wiring can be kept in\n"
    "$XDG_CONFIG_HOME/keystrike/keystrike.conf (~/.config/keystrike/keystrike.conf),\n"
    "one 'lpt1 = TARGET' a line; the command line wins.\n"
    "\n"
    "  --list-printers        list the printers and serial ports of this machine\n"
    "                         and the CUPS queues\n"
    "  --paper-profile NAME   plain, epson, epson24 or diablo for paper: and cups:\n"
    "                         targets (default: the printer category's)\n"
    "  --paper-size SIZE      a4, letter, legal or WxH in mm or in (default: the\n"
    "                         queue's paper; /etc/papersize, else a4)\n"
    "  --paper-form FORM.pdf  print over the pages of a PDF form\n"
    "  --paper-origin X,Y     where the printer's top-left margin lies on the\n"
    "                         sheet, in mm (default: the printable area's corner)\n"
    "  --paper-margins EDGES  the sheet's unprintable edges for paper: targets,\n"
    "                         LEFT,TOP,RIGHT,BOTTOM or one for all, in mm\n"
    "  --paper-queue QUEUE    paper: draws on the sheet and margins of a CUPS queue\n"
    "  --print-option NAME=VALUE  an IPP job attribute for cups: targets, as\n"
    "                         lp -o: media-source=manual, sides, copies (repeatable)\n"
    "  --resubmit             print the pages that earlier runs kept (the print\n"
    "                         service was down) and exit: 0 when all were accepted;\n"
    "                         not those that may have been printed already\n"
    "  --resubmit=all         those too\n"
    "  -h, --help             show this text\n"
    "  --version              show the version\n"
    "\n"
    "Keys while typing (with the names the screens give them):\n"
    "  Enter           print the line (in character mode, where each key prints at\n"
    "                  once: start a new line)\n"
    "  F7, Alt+=       Exit: leave Keystrike; the line not yet printed (not ended\n"
    "                  with Enter) is not printed\n"
    "  F1              Cancel: leave the same way, the line unprinted as well\n"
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
    "                  (man keystrike, COMPOSE, lists every composition)\n";

const char UsageTail[] =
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

}  // namespace

std::string usage_text() { return UsageHead + ctrl_keys_help() + UsageTail; }

namespace {

// What getopt_long returns for each option: -h is 'h', the rest have codes past the letters.
constexpr int NotAnOption = 1;                   // an argument that is no option ("-" leads the option letters)
// Starting at 256 keeps these codes clear of every character getopt_long can return ('h', ':',
// '?') and of NotAnOption. Port index 0 gives 256, and index 4, the first COM port, gives 260.
constexpr int PortCode = 0x100;                  // + the port's index
// Each block of codes starts where the one before it ends, so adding a port or a paper option
// moves the later codes along without overlap.
constexpr int PaperCode = PortCode + PortCount;  // + the index in PaperOptionNames
constexpr int PaperOptionCount = static_cast<int>(std::size(PaperOptionNames));
constexpr int ListPrintersCode = PaperCode + PaperOptionCount;
constexpr int ResubmitCode = ListPrintersCode + 1;
constexpr int VersionCode = ResubmitCode + 1;

// "-" returns the other arguments in place, so that the first one is refused where it stands;
// ":" reports a missing value apart from an unknown option.
constexpr const char ShortOptions[] = "-:h";

// The table is built on the first call and kept for the life of the process. Its entries only
// point at the names in PortNames and PaperOptionNames. The flag field is null throughout, which
// makes getopt_long return the code itself instead of storing it somewhere.
const std::vector<option>& long_options() {
    static const std::vector<option> options = [] {
        std::vector<option> list;
        for (int p = 0; p < PortCount; ++p) list.push_back({PortNames[p], required_argument, nullptr, PortCode + p});
        for (int i = 0; i < PaperOptionCount; ++i) {
            list.push_back({PaperOptionNames[i], required_argument, nullptr, PaperCode + i});
        }
        list.push_back({"list-printers", no_argument, nullptr, ListPrintersCode});
        // An optional value is taken only after "=". In "--resubmit all" the word "all" is a
        // separate argument and is refused as unexpected.
        list.push_back({"resubmit", optional_argument, nullptr, ResubmitCode});
        list.push_back({"help", no_argument, nullptr, 'h'});
        list.push_back({"version", no_argument, nullptr, VersionCode});
        // getopt_long finds the end of the table by this entry of zeros. The loops over the table
        // meet it too, which is why they test o.name before using it.
        list.push_back({nullptr, 0, nullptr, 0});
        return list;
    }();
    return options;
}

// "--NAME" of the option getopt_long returns code for, or empty for a code it does not return.
std::string option_name(int code) {
    for (const option& o : long_options()) {
        if (o.name && o.val == code) return std::string("--") + o.name;
    }
    return "";
}

// Why a "--..." argument was not taken: an abbreviation of several options, or no option at all.
std::string unknown_long_option(std::string_view arg) {
    // The caller has checked that arg starts with "--". The value is cut off as well, so
    // "--lpt=none" is looked up as "lpt".
    std::string_view typed = arg.substr(2);
    typed = typed.substr(0, typed.find('='));
    std::vector<std::string> candidates;
    for (const option& o : long_options()) {
        // An empty name would be a prefix of every option, so it gets no candidates.
        if (o.name && !typed.empty() && std::string_view(o.name).substr(0, typed.size()) == typed) {
            candidates.push_back(std::string("--") + o.name);
        }
    }
    // getopt_long accepts an abbreviation that fits a single option, so an argument that ends up
    // here fits either none or several.
    if (candidates.size() < 2) return "unknown option '" + std::string(arg) + "' (try --help)";
    std::string list;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // The last name is joined with " or " and the ones between with commas: "--lpt" gives
        // "--lpt1, --lpt2, --lpt3 or --lpt4".
        list += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
    }
    return "'--" + std::string(typed) + "' is ambiguous: " + list + " (try --help)";
}

// Why a letter of "-..." was not taken; a long option's name after one dash is named as such.
std::string unknown_letter(std::string_view arg, char letter) {
    // For "-lpt1=none" the name is "lpt1", which is in the table, so the message suggests --lpt1.
    // "-help" works the same way: 'h' is accepted first, 'e' is then refused, and the whole
    // argument still matches "help".
    std::string_view name = arg.substr(1);
    name = name.substr(0, name.find('='));
    for (const option& o : long_options()) {
        if (o.name && name == o.name) {
            return "unknown option '" + std::string(arg) + "' (did you mean --" + o.name + "?)";
        }
    }
    // The argument is quoted only when it holds more than the letter: "-x" is named alone, while
    // "-hx" gives "unknown option '-x' in '-hx'".
    const std::string shown = std::string("-") + letter;
    return "unknown option '" + shown + "'" + (arg == shown ? "" : " in '" + std::string(arg) + "'") + " (try --help)";
}

// Turns getopt's state back to the start, and its own messages off, for as long as it lives.
class GetoptSession {
public:
    GetoptSession() : saved_opterr_(opterr) {
        optind = 0;  // glibc reinitialises on 0, clusters of letters half read included
        opterr = 0;
    }
    // Only opterr is put back. optind stays where parsing stopped, and the next session rewinds
    // it.
    ~GetoptSession() { opterr = saved_opterr_; }
    // A copy would restore opterr a second time, at the end of its own life.
    GetoptSession(const GetoptSession&) = delete;
    GetoptSession& operator=(const GetoptSession&) = delete;

private:
    int saved_opterr_;
};

}  // namespace

// Stops at the first argument at fault and returns nothing, even if earlier ones were fine. When a
// port option is repeated, the last one wins.
std::optional<CommandLine> parse_command_line(int argc, const char* const* argv, std::string& error) {
    CommandLine result;
    // getopt_long takes the arguments as char* but writes none of them; in the order "-" asks
    // for, it does not move them either.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
    // getopt_long expects the array to end in a null pointer, as the argv of main does.
    args.push_back(nullptr);
    // Must exist before the first getopt_long call and outlive the loop, so that parsing starts
    // afresh and opterr is restored on every return.
    const GetoptSession session;
    for (;;) {
        // Taken before the call, because getopt_long moves optind on once it has finished an
        // argument. With "-hx" as the first argument, both letters are read with at equal to 1,
        // although optind is 2 after the second. Before the first call optind is still 0, while
        // the arguments start at 1.
        const int at = optind == 0 ? 1 : optind;  // the argument the next letter of a cluster is in
        const int code = getopt_long(argc, args.data(), ShortOptions, long_options().data(), nullptr);
        // Comes at the end of the arguments or just after a "--"; the check behind the loop tells
        // the two apart.
        if (code == -1) break;
        if (code == 'h') {
            result.help = true;
        } else if (code == VersionCode) {
            result.version = true;
        } else if (code == ResubmitCode) {
            result.resubmit = true;
            if (optarg != nullptr && std::string_view(optarg) != "all") {
                error = std::string("--resubmit takes no value but 'all' (not '") + optarg + "')";
                return std::nullopt;
            }
            // Assigned rather than only set, so the last --resubmit decides: "--resubmit=all
            // --resubmit" leaves this false.
            result.resubmit_all = optarg != nullptr;
        } else if (code == ListPrintersCode) {
            result.list_printers = true;
        } else if (code >= PortCode && code < PortCode + PortCount) {
            result.ports[code - PortCode] = optarg;
        } else if (code >= PaperCode && code < PaperCode + PaperOptionCount) {
            if (!set_paper_option(option_name(code), optarg, result.paper, error)) return std::nullopt;
        } else if (code == NotAnOption) {
            error = std::string("unexpected argument '") + optarg + "' (try --help)";
            return std::nullopt;
        } else if (code == ':') {
            // On a missing value optopt holds the code of the option, not a letter, so the port
            // range can be tested as above. "--lpt1" at the end of the line gives "--lpt1 needs a
            // TARGET (try --help)".
            const bool port = optopt >= PortCode && optopt < PortCode + PortCount;
            error = option_name(optopt) + (port ? " needs a TARGET" : " needs a value") + " (try --help)";
            return std::nullopt;
        } else if (const std::string arg = argv[at]; arg.rfind("--", 0) == 0) {
            // A long option unknown or abbreviated past telling (optopt 0), or given a value it
            // does not take.
            error = optopt == 0 ? unknown_long_option(arg) : option_name(optopt) + " takes no value (try --help)";
            return std::nullopt;
        } else {
            error = unknown_letter(arg, static_cast<char>(optopt));
            return std::nullopt;
        }
    }
    // What follows "--" is no option, and the program takes no other arguments.
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "' (try --help)";
        return std::nullopt;
    }
    return result;
}

namespace {

// A relative path, so the file belongs to the directory the program is started in. The usage text
// names it as well and has to change with it.
constexpr const char* DefaultLpt1 = "lpt1.prn";

// Converts ASCII letters only, whatever the locale: "lpt1" becomes "LPT1".
std::string upper(const char* name) {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

// A device may serve one port only: two channels on one line would mix their bytes.
bool shares_a_device(const Wiring& wiring, int p, std::string& error) {
    struct stat mine {};
    // A device that cannot be examined is not refused here, since there is no device number to
    // compare.
    if (!wiring.ports[p].is_device() || stat(wiring.ports[p].path.c_str(), &mine) != 0) return false;
    // Looking at the lower ports is enough: wire_ports fills them in ascending order and calls
    // this for each port it wires, so each pair is compared when its second port is wired.
    for (int q = 0; q < p; ++q) {
        struct stat other {};
        if (!wiring.ports[q].is_device() || stat(wiring.ports[q].path.c_str(), &other) != 0) continue;
        // Compares device numbers, not paths, so a symbolic link to a device already in use is
        // recognised too.
        if (other.st_rdev != mine.st_rdev) continue;
        error = wiring.origins[p] + ": " + wiring.ports[p].path + " is already wired to " + upper(PortNames[q]) + " (" +
                wiring.origins[q] + "); a device can serve one port only";
        return true;
    }
    return false;
}

}  // namespace

// Starts from the defaults and replaces them port by port. The first port at fault ends the work,
// and no partial wiring is returned.
std::optional<Wiring> wire_ports(const CommandLine& command_line, const ConfigFile& config, std::string& error) {
    Wiring wiring;
    wiring.ports[0].kind = TargetKind::File;
    wiring.ports[0].path = DefaultLpt1;
    wiring.ports[0].text = std::string("file:") + DefaultLpt1;
    for (Target& t : wiring.ports) {
        // Gives unwired ports a text too, so that messages can quote the target of any port.
        if (t.text.empty()) t.text = "none";
    }
    for (int p = 0; p < PortCount; ++p) {
        std::string origin;
        std::optional<std::string> text;
        // The command line replaces the configuration's text for the port entirely; the replaced
        // text is not even parsed, so a mistake in it goes unreported.
        if (command_line.ports[p]) {
            text = command_line.ports[p];
            origin = std::string("--") + PortNames[p];
        } else if (config.ports[p]) {
            text = config.ports[p];
            // Relies on where[p] being set whenever ports[p] is.
            origin = *config.where[p] + ": " + PortNames[p];
        }
        // The origin stays empty here, which marks the port as having its default.
        if (!text) continue;
        wiring.origins[p] = origin;
        std::string why;
        const std::optional<Target> target = parse_target(*text, why);
        // Indexes 0 to 3 are the LPT ports, and those from 4 on are the COM ports.
        const bool serial_port = p >= 4;
        if (target && target->is_serial_device() && !serial_port) {
            why = target->path + " is a serial device: wire it to a COM port";
        } else if (target && target->is_printer_device() && serial_port) {
            why = target->path + " is a printer device: wire it to an LPT port";
        } else if (target) {
            wiring.ports[p] = *target;
            wiring.ports[p].paper = merged(command_line.paper, config.paper);
            // The target and its origin must be stored in wiring first, because the check reads
            // both from there.
            if (shares_a_device(wiring, p, error)) return std::nullopt;
            continue;
        }
        // Reached when the text did not parse, with the reason from parse_target, or when the
        // device is of the wrong kind for the port.
        error = origin + ": " + why;
        return std::nullopt;
    }
    // A current directory that was deleted is the program's to report (Invalid Drive), and the
    // run goes on; the default printer file there then shows as a busy printer.
    struct stat here {};
    // A directory that was removed while a process stands in it can still be examined, but its
    // link count is 0.
    const bool directory_gone = stat(".", &here) == 0 && here.st_nlink == 0;
    // Only an LPT1 left at its default is checked here, since the user never named that file and
    // the message has to explain where it comes from.
    if (wiring.origins[0].empty() && !directory_gone) {
        if (const std::string problem = file_target_problem(DefaultLpt1); !problem.empty()) {
            error = std::string("--lpt1 is not given, so LPT1 is file:") + DefaultLpt1 + ": " + problem +
                    " (wire LPT1 with --lpt1 TARGET, or --lpt1 none)";
            return std::nullopt;
        }
    }
    return wiring;
}

// Call it on a wiring that wire_ports returned. The lookup gets pointers to the targets inside
// wiring, not copies, in port order. The index it reports for a failure therefore also selects the
// right origin and text, as in "--lpt2: tcp:HOST:9100: " followed by the reason.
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
