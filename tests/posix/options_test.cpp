// The command line and the configuration file: what wires each port, and the one-line
// messages for what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "machine/posix/config.h"
#include "machine/posix/options.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

// Runs the stages in turn and stops at the first that fails, leaving its message in error: the
// command line, then the configuration text, then the wiring of the two together. A fault in the
// arguments therefore hides one in the configuration. The text is parsed under the name
// keystrike.conf, which is why expected messages begin with "keystrike.conf:" and a line number.
std::optional<Wiring> wire(std::vector<const char*> args, std::string config_text, std::string& error) {
    // Element 0 of an argument vector is the program's name, so the cases list only what follows
    // it. The vector is a copy, and a table of cases stays as it was.
    args.insert(args.begin(), "keystrike");
    const auto command_line = parse_command_line(static_cast<int>(args.size()), args.data(), error);
    if (!command_line) return std::nullopt;
    const auto config = parse_config(config_text, "keystrike.conf", error);
    if (!config) return std::nullopt;
    return wire_ports(*command_line, *config, error);
}

// The ports are one array: LPT1 to LPT4 are 0 to 3 and COM1 to COM4 are 4 to 7, so "--com2" lands
// in ports[5].
TEST(Wiring, DefaultsPutLpt1InAFileAndNothingElsewhere) {
    std::string error;
    const auto w = wire({}, "", error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->ports[0].kind, TargetKind::File);
    EXPECT_EQ(w->ports[0].path, "lpt1.prn");
    // Port 0 is checked above, so the loop starts at 1.
    for (int p = 1; p < PortCount; ++p) EXPECT_EQ(w->ports[p].kind, TargetKind::None) << p;
}

// Covers each way the two sources can meet: LPT1 and COM2 are set in both and the arguments win,
// LPT2 only in the arguments, LPT3 only in the file, where it must survive. The comment line and
// the blank line in the text must be skipped without a fault.
TEST(Wiring, TheCommandLineOverridesTheConfigurationFile) {
    std::string error;
    const auto w = wire({"--lpt1", "file:/tmp/a.prn", "--com2=tcp:printer.local:9100", "--lpt2", "none"},
                        "# my printers\nlpt1 = tcp:old:9100\n\nlpt3 = file:three.prn\ncom2 = none\n", error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->ports[0].kind, TargetKind::File);
    EXPECT_EQ(w->ports[0].path, "/tmp/a.prn");
    EXPECT_EQ(w->ports[1].kind, TargetKind::None);
    EXPECT_EQ(w->ports[2].path, "three.prn");
    EXPECT_EQ(w->ports[5].kind, TargetKind::Tcp);
    EXPECT_EQ(w->ports[5].host, "printer.local");
    EXPECT_EQ(w->ports[5].port, "9100");
}

TEST(Wiring, TargetsAreParsed) {
    std::string why;
    // The brackets only mark where an IPv6 address ends and the port begins; they are not part of
    // the host that is kept.
    const auto v6 = parse_target("tcp:[::1]:9100", why);
    ASSERT_TRUE(v6) << why;
    EXPECT_EQ(v6->host, "::1");
    // Device paths are looked up on the running system, so this needs a real /dev/ptmx. The result
    // is dereferenced unchecked: a refusal here is undefined behaviour rather than a neat test
    // failure.
    EXPECT_EQ(parse_target("/dev/ptmx", why)->kind, TargetKind::SerialDevice);
    // 65535 is the highest port accepted; 65536 is among the faults of the next test.
    const auto top = parse_target("tcp:printer.lan:65535", why);
    ASSERT_TRUE(top) << why;
    EXPECT_EQ(top->host, "printer.lan");
    EXPECT_EQ(top->port, "65535");
    // The target as the user wrote it is kept beside its parsed parts.
    EXPECT_EQ(top->text, "tcp:printer.lan:65535");
    // The port is kept as text but in plain decimal form: the leading zero of 09100 is dropped.
    EXPECT_EQ(parse_target("tcp:printer:09100", why)->port, "9100");
    // A print-service queue, on an LPT or a COM port, from the command line or the file.
    const auto queues = wire({"--com1", "cups:"}, "lpt2 = cups:Office_Laser\n", why);
    ASSERT_TRUE(queues) << why;
    EXPECT_EQ(queues->ports[1].kind, TargetKind::Cups);
    EXPECT_EQ(queues->ports[1].queue, "Office_Laser");
    EXPECT_EQ(queues->ports[4].kind, TargetKind::Cups);
    EXPECT_EQ(queues->ports[4].queue, "");  // the default destination
    // A file that can be written, and one that is only a pipe without a reader yet.
    EXPECT_TRUE(parse_target("file:/dev/null", why)) << why;
    // A directory of its own, so that neither name used below can exist beforehand.
    TempDir dir;
    // Opening a pipe for writing normally waits until somebody reads it. The check of the target
    // must accept the pipe without waiting, or this test would hang.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(parse_target("file:" + dir.file("pipe"), why)) << why;
    EXPECT_TRUE(parse_target("file:" + dir.file("new.prn"), why)) << why;
    // Parsing only finds out whether the file could be made. It must leave nothing behind, since a
    // later fault may still stop the program.
    EXPECT_FALSE(dir.exists("new.prn"));
}

// One faulty input and the whole message it must give. The configuration is a string_view with an
// explicit length where needed, because a plain C string would end at the NUL bytes that some
// cases contain.
struct BadCase {
    std::vector<const char*> args;
    std::string_view config;
    const char* message;
};

// The messages also fix which fault is reported when there are several: "lpt1 --bogus" names the
// first argument, and "key1 = 00112233" with a NUL after it reports the NUL, not the 8 digits
// where 16 are needed. A device wired twice is reported for the later port. Several cases rely on
// the system having /tmp as a directory, /etc/hostname as a regular file, and /dev/null and
// /dev/ptmx as devices.
TEST(Wiring, EachFaultGetsOneLineThatNamesIt) {
    // clang-format off
    const BadCase cases[] = {
        {{"--lpt5", "file:x"}, "", "unknown option '--lpt5' (try --help)"},
        {{"lpt1"}, "", "unexpected argument 'lpt1' (try --help)"},
        {{"--com1"}, "", "--com1 needs a TARGET (try --help)"},
        {{"--lpt", "none"}, "", "'--lpt' is ambiguous: --lpt1, --lpt2, --lpt3 or --lpt4 (try --help)"},
        {{"--paper=a4"}, "", "'--paper' is ambiguous: --paper-profile, --paper-size, --paper-form, --paper-origin, --paper-margins or --paper-queue (try --help)"},
        {{"--help=yes"}, "", "--help takes no value (try --help)"},
        {{"-x"}, "", "unknown option '-x' (try --help)"},
        {{"-hx"}, "", "unknown option '-x' in '-hx' (try --help)"},
        {{"-lpt1", "none"}, "", "unknown option '-lpt1' (did you mean --lpt1?)"},
        {{"-version"}, "", "unknown option '-version' (did you mean --version?)"},
        {{"-"}, "", "unexpected argument '-' (try --help)"},
        {{"lpt1", "--bogus"}, "", "unexpected argument 'lpt1' (try --help)"},
        {{"--lpt1=none", "--", "--lpt2"}, "", "unexpected argument '--lpt2' (try --help)"},
        {{"--lpt1", "tcp:printer"}, "", "--lpt1: 'tcp:printer' is not tcp:HOST:PORT"},
        {{"--lpt1", "tcp:printer:99999"}, "", "--lpt1: 'tcp:printer:99999': port 99999 is out of range (1 to 65535)"},
        {{"--lpt1", "tcp:printer:65536"}, "", "--lpt1: 'tcp:printer:65536': port 65536 is out of range (1 to 65535)"},
        {{"--lpt1", "tcp:printer:0"}, "", "--lpt1: 'tcp:printer:0': port 0 is out of range (1 to 65535)"},
        {{"--lpt1", "tcp:printer:91OO"}, "", "--lpt1: 'tcp:printer:91OO' is not tcp:HOST:PORT"},
        {{"--lpt1", "tcp::9100"}, "", "--lpt1: 'tcp::9100' is not tcp:HOST:PORT"},
        {{"--lpt1", "tcp:[::1]9100"}, "", "--lpt1: 'tcp:[::1]9100' is not tcp:HOST:PORT"},
        {{"--lpt1", "tcp:a:b:9100"}, "", "--lpt1: 'tcp:a:b:9100' has more than one ':' (an IPv6 address goes in brackets: tcp:[::1]:9100)"},
        {{"--lpt1", "tcp:::1:9100"}, "", "--lpt1: 'tcp:::1:9100' has more than one ':' (an IPv6 address goes in brackets: tcp:[::1]:9100)"},
        {{"--lpt1", "tcp:printer :9100"}, "", "--lpt1: 'tcp:printer :9100' holds a blank or a control character"},
        {{"--lpt1", "tcp:printer:\t9100"}, "", "--lpt1: 'tcp:printer:\t9100' holds a blank or a control character"},
        {{}, "lpt1 = tcp:my printer:9100", "keystrike.conf:1: lpt1: 'tcp:my printer:9100' holds a blank or a control character"},
        {{"--lpt3", "file:/nonexistent-dir/x.prn"}, "", "--lpt3: file:/nonexistent-dir/x.prn: the directory /nonexistent-dir does not exist"},
        {{"--lpt1", "file:/etc/hostname/x.prn"}, "", "--lpt1: file:/etc/hostname/x.prn: Not a directory"},
        {{"--lpt1", "file:/tmp"}, "", "--lpt1: file:/tmp: a directory, not a file"},
        {{"--lpt1", "file:new/"}, "", "--lpt1: file:new/: ends in '/', which names a directory"},
        {{"--com1", "/dev"}, "", "--com1: /dev is a directory, not a device"},
        {{"--com1", "/dev/ptmx", "--com3", "/dev/ptmx"}, "", "--com3: /dev/ptmx is already wired to COM1 (--com1); a device can serve one port only"},
        {{"--com2", "/dev/ptmx"}, "com1 = /dev/ptmx", "--com2: /dev/ptmx is already wired to COM1 (keystrike.conf:1: com1); a device can serve one port only"},
        {{"--lpt2", "file:"}, "", "--lpt2: 'file:' names no file"},
        {{"--lpt1", "printer"}, "", "--lpt1: 'printer' is not a target (file:PATH, tcp:HOST:PORT, paper:OUT.pdf, cups:QUEUE, ipp://HOST/PATH, a device path or none)"},
        {{"--lpt1", "/dev/usb/lp9"}, "", "--lpt1: /dev/usb/lp9: No such file or directory"},
        {{"--com1", "/dev/null"}, "", "--com1: /dev/null is neither a printer nor a serial device"},
        {{"--lpt1", "/dev/ptmx"}, "", "--lpt1: /dev/ptmx is a serial device: wire it to a COM port"},
        {{"--com1", "/etc/hostname"}, "", "--com1: /etc/hostname is not a device (a file is written file:/etc/hostname)"},
        {{}, "lpt1 = tcp:x", "keystrike.conf:1: lpt1: 'tcp:x' is not tcp:HOST:PORT"},
        {{}, "\n\nlpt9 = none", "keystrike.conf:3: unknown setting 'lpt9'"},
        {{}, "lpt1 none", "keystrike.conf:1: not a 'name = value' line"},
        {{}, "key1 = 00112233", "keystrike.conf:1: key1 must be 16 hexadecimal digits"},
        {{}, "key2 = 001122334455667788", "keystrike.conf:1: key2 must be 20 hexadecimal digits"},
        {{}, std::string_view("lpt1 = file:x\0y.prn", 20), "keystrike.conf:1: lpt1 holds a NUL byte"},
        {{}, std::string_view("paper-size = a4\0x", 17), "keystrike.conf:1: paper-size holds a NUL byte"},
        {{}, std::string_view("key1 = 00112233\0", 16), "keystrike.conf:1: key1 holds a NUL byte"},
    };
    // clang-format on
    for (const BadCase& c : cases) {
        // A new string for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        std::string error;
        // Building the string from the view copies by length, which carries embedded NUL bytes
        // through to the parser.
        EXPECT_FALSE(wire(c.args, std::string(c.config), error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

// Each option takes its value as the next argument or after "=", and may be cut short while it
// stays clear; the caller's arguments stay as they were, so parsing them again gives the same.
TEST(CommandLine, OptionsInEitherFormAndAbbreviated) {
    // "--paper-pro" is enough because only --paper-profile begins that way, while "--paper" alone
    // fits several options and is refused. The value of LPT2 is the next argument, that of COM4
    // follows the "=".
    const std::vector<const char*> args = {"keystrike", "--lpt2", "none",   "--com4=file:x.prn",   "--list",
                                           "--res",     "-h",     "--vers", "--paper-size=letter", "--paper-pro",
                                           "epson"};
    const std::vector<const char*> before = args;
    // getopt keeps its position in global variables, and the GNU one may reorder the arguments. A
    // second pass fails if either effect outlives the first call.
    for (int pass = 0; pass < 2; ++pass) {
        std::string error;
        const auto c = parse_command_line(static_cast<int>(args.size()), args.data(), error);
        ASSERT_TRUE(c) << error;
        // At this stage a port holds the target's text; whether it is a valid target is settled
        // later, when the ports are wired.
        EXPECT_EQ(c->ports[1], "none");
        EXPECT_EQ(c->ports[7], "file:x.prn");
        // An option that was not given stays unset, which differs from "none": unset lets the
        // configuration file or the default decide, "none" overrides them.
        EXPECT_FALSE(c->ports[0]);
        EXPECT_TRUE(c->list_printers && c->resubmit && c->help && c->version);
        // Asserted, not expected, because the next line dereferences the size.
        ASSERT_TRUE(c->paper.size);
        EXPECT_EQ(c->paper.size->name, "letter");
        EXPECT_EQ(c->paper.profile, paper::Profile::Epson);
        // Compares the pointers, so it notices arguments that were moved or replaced.
        EXPECT_EQ(args, before);
    }
    std::string error;
    // With the program name alone nothing may be set, which also shows that nothing lingers from
    // the passes above.
    const char* bare[] = {"keystrike"};
    const auto none = parse_command_line(1, bare, error);
    ASSERT_TRUE(none) << error;
    EXPECT_FALSE(none->help || none->version || none->list_printers || none->resubmit || none->ports[0]);
}

TEST(Wiring, AFileWhereNoFileCanBeMadeIsRefusedWhoeverAsks) {
    // /proc takes no new files, even from root, whom the permission bits would let.
    std::string error;
    EXPECT_FALSE(wire({"--lpt1", "file:/proc/x.prn"}, "", error));
    // rfind with position 0 tests for a prefix. The system's reason after the last colon is left
    // open, as it can depend on who runs the test.
    EXPECT_EQ(error.rfind("--lpt1: file:/proc/x.prn: cannot create a file in the directory /proc: ", 0), 0u) << error;
}

// Two digits make one byte, the high one first: 16 digits give 8 bytes from 01 to EF, and 20
// digits give 10. Digits may be in either case, and blanks around "=" are optional.
TEST(Config, BuiltInKeysAreReadAsHexBytes) {
    std::string error;
    const auto config = parse_config("key1 = 0123456789abcdef\nkey2=00FF00FF00FF00FF00FF\n", "k.conf", error);
    ASSERT_TRUE(config) << error;
    ASSERT_TRUE(config->keys[0]);
    EXPECT_EQ(config->keys[0]->length, 8);
    EXPECT_EQ(config->keys[0]->bytes[0], 0x01);
    EXPECT_EQ(config->keys[0]->bytes[7], 0xEF);
    ASSERT_TRUE(config->keys[1]);
    EXPECT_EQ(config->keys[1]->length, 10);
    EXPECT_EQ(config->keys[1]->bytes[9], 0xFF);
}

// A message quotes what the user gave: text (UTF-8 included) as it is, every other byte as
// \xHH, so that a message stays one line and shows what was there.
TEST(Config, MessagesShowTextAsItIsAndOtherBytesInHex) {
    // Valid UTF-8 is not enough to be shown as it is: C2 80 to C2 9F encode control characters and
    // come out in hex. So do overlong forms (C1 BF, E0 9F BF, F0 8F BF BF), surrogates (ED A0 80)
    // and anything past U+10FFFF (F4 90 80 80). After a lead byte with no continuation only that
    // byte is escaped, so C3 followed by "(" keeps its bracket.
    struct Case {
        std::string text;
        std::string shown;
    };
    // clang-format off
    const Case cases[] = {
        {"plain ~ text", "plain ~ text"}, {"a\tb\n", "a\\x09b\\x0A"}, {std::string("a\0b", 3), "a\\x00b"},
        {"\x1f\x7f", "\\x1F\\x7F"}, {"caf\xc3\xa9", "caf\xc3\xa9"},
        // The first and last of each length, and what lies just beyond them.
        {"\xc2\xa0", "\xc2\xa0"}, {"\xc2\x80", "\\xC2\\x80"}, {"\xc2\x9f", "\\xC2\\x9F"},
        {"\xc1\xbf", "\\xC1\\xBF"}, {"\xdf\xbf", "\xdf\xbf"},
        {"\xe0\xa0\x80", "\xe0\xa0\x80"}, {"\xe0\x9f\xbf", "\\xE0\\x9F\\xBF"}, {"\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"\xed\x9f\xbf", "\xed\x9f\xbf"}, {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"}, {"\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}, {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xf5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
        // Cut short, or not continued.
        {"\xe2\x82", "\\xE2\\x82"}, {"\xc3(", "\\xC3("}, {"\x80", "\\x80"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

// The first argument is the XDG configuration directory, the second the home directory. An empty
// or relative first one counts as not set, and with neither there is no path at all, given as an
// empty string.
TEST(Config, PathFollowsXdgThenHome) {
    EXPECT_EQ(config_path("/x/cfg", "/home/u"), "/x/cfg/keystrike/keystrike.conf");
    EXPECT_EQ(config_path("", "/home/u"), "/home/u/.config/keystrike/keystrike.conf");
    EXPECT_EQ(config_path("relative", "/home/u"), "/home/u/.config/keystrike/keystrike.conf");
    EXPECT_EQ(config_path(nullptr, nullptr), "");
}

// The binary itself: usage on stdout, faults on stderr with status 2 and nothing sent to the
// terminal, and never a key in what it prints.
TEST(CommandLine, HelpAndFaultsFromTheBinary) {
    TempDir home;
    TempDir work;
    // 16 digits: a valid key1, but too short for key2, which needs 20. The same secret thus serves
    // for a good configuration here and a faulty one below.
    const std::string secret = "0123456789abcdef";
    home.write("config/keystrike/keystrike.conf", "key1 = " + secret + "\n");

    const RunResult help = run_keystrike({"--help"}, work.path(), home.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: keystrike [--lpt1 TARGET]"), std::string::npos);
    EXPECT_EQ(help.out.find(secret), std::string::npos);
    EXPECT_EQ(help.err, "");

    const RunResult version = run_keystrike({"--version"}, work.path(), home.path());
    EXPECT_EQ(version.status, 0);
    // Only the start is checked here; the exact version is the next test's concern.
    EXPECT_EQ(version.out.rfind("keystrike ", 0), 0u);

    const RunResult bad = run_keystrike({"--lpt1", "tcp:nowhere"}, work.path(), home.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    // The binary puts its name before the message that the parser returns, and ends it with a
    // newline.
    EXPECT_EQ(bad.err, "keystrike: --lpt1: 'tcp:nowhere' is not tcp:HOST:PORT\n");

    // The program's own line, not getopt's.
    const RunResult unknown = run_keystrike({"--lpt", "none"}, work.path(), home.path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "keystrike: '--lpt' is ambiguous: --lpt1, --lpt2, --lpt3 or --lpt4 (try --help)\n");

    // The fault is in the secret itself, where a message quoting the bad value would reveal it.
    home.write("config/keystrike/keystrike.conf", "key2 = " + secret + "\n");
    const RunResult bad_key = run_keystrike({}, work.path(), home.path());
    EXPECT_EQ(bad_key.status, 2);
    EXPECT_EQ(bad_key.out, "");
    // A search rather than an equality, so that a directory before the file name makes no
    // difference.
    EXPECT_NE(bad_key.err.find("keystrike.conf:1: key2 must be 20 hexadecimal digits"), std::string::npos);
    EXPECT_EQ(bad_key.err.find(secret), std::string::npos);
    // LPT1 goes to lpt1.prn by default, so this file would show that the program had gone on past
    // the fault.
    EXPECT_FALSE(work.exists("lpt1.prn"));

    // An empty configuration is valid, so this run gets as far as the terminal check, which fails
    // with status 1, not the 2 of a usage fault. The runs above had no terminal either, so their
    // faults are found before that check.
    home.write("config/keystrike/keystrike.conf", "");
    const RunResult no_terminal = run_keystrike({}, work.path(), home.path());
    EXPECT_EQ(no_terminal.status, 1);
    EXPECT_EQ(no_terminal.err, "keystrike: standard input and output must be a terminal\n");
}

// The keys come after the options, grouped by where they apply; -h is --help.
TEST(CommandLine, HelpListsTheKeysAndVersionIsTwoPointZero) {
    TempDir home;
    TempDir work;
    const RunResult help = run_keystrike({"--help"}, work.path(), home.path());
    const RunResult h = run_keystrike({"-h"}, work.path(), home.path());
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    const std::string& text = help.out;
    // The positions of the three headings divide the text into sections, and the checks below use
    // them as bounds.
    const size_t keys = text.find("Keys while typing");
    ASSERT_NE(keys, std::string::npos) << text;
    // A missing "--version" fails here too, since npos is greater than any position.
    EXPECT_LT(text.find("--version"), keys);
    const size_t prompt = text.find("Keys at a prompt");
    const size_t busy = text.find("Keys at *PRINTER BUSY*:");
    ASSERT_NE(prompt, std::string::npos);
    ASSERT_NE(busy, std::string::npos);
    EXPECT_LT(keys, prompt);
    EXPECT_LT(prompt, busy);
    // The spacing is part of what is checked: a key and its padding fill 16 columns, as in "F1"
    // with 14 blanks, so a change to the layout of the help must be made here as well.
    for (const char* key : {"F7, Alt+=       Exit", "F1              Cancel", "Shift+F1        Setup",
                            "Shift+F8        Format", "Ctrl+F4         Move", "Up, Down", "Home Home Left", "Ctrl+PgDn",
                            "Ctrl+End", "Ctrl+2          compose", "Ctrl+2 e ' types"}) {
        // The search starts at the first heading and the match must lie before the second, so an
        // entry listed only in another section does not count.
        const size_t at = text.find(key, keys);
        EXPECT_TRUE(at != std::string::npos && at < prompt) << key;
    }
    EXPECT_NE(text.find("  Ins             typeover", prompt), std::string::npos);
    EXPECT_NE(text.find("  Enter           send the byte again", busy), std::string::npos);
    // Every line fits an 80-column terminal.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        // The length from start to end leaves out the newline. The limit of 79 keeps the last
        // column free, and it counts bytes, so a non-ASCII character would weigh more than one.
        end = text.find('\n', start);
        if (end == std::string::npos) break;
        EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    }

    const RunResult version = run_keystrike({"--version"}, work.path(), home.path());
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so a new version number has to be entered here too.
    EXPECT_EQ(version.out, "keystrike 2.0\n");
}

}  // namespace
}  // namespace ks::posix::test
