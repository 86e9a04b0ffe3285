// What each key of the terminal becomes: the bytes that xterm, VTE, st, kitty, rxvt, tmux,
// screen and the Linux console send, decoded by ncurses for each TERM as a real terminal would
// be, and the PC key words that come out; then the keys as the program reads them (through its
// translation tables and the shift flags), for the keys whose reading differs by terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keyboard/key_codes.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "machine/sim/sim_machine.h"
#include "posix/pipe_terminal.h"
#include "support/scenario.h"

namespace ks::posix::test {
namespace {

using ks::test::show;

// The families of terminals whose keys differ (see terminal_keys.h), as a mask.
enum Terms : uint8_t {
    Xterm = 1,  // xterm, VTE, st, kitty, alacritty, foot, Konsole, screen, tmux
    Rxvt = 2,
    Linux = 4,
    All = Xterm | Rxvt | Linux,
    NotLinux = Xterm | Rxvt,
    NotXterm = Rxvt | Linux,
};

struct KeyCase {
    std::string bytes;
    std::vector<uint16_t> words;  // empty: the input is dropped
    uint8_t terms = All;
};

struct TermCase {
    const char* term;
    Terms family;
};

void PrintTo(const TermCase& t, std::ostream* out) { *out << t.term; }

// Each terminal's default TERM, and the TERMs of screen and tmux.
constexpr TermCase TermNames[] = {
    {"xterm", Xterm},
    {"xterm-256color", Xterm},
    {"st-256color", Xterm},
    {"xterm-kitty", Xterm},
    {"alacritty", Xterm},
    {"foot", Xterm},
    {"screen", Xterm},
    {"screen-256color", Xterm},
    {"tmux-256color", Xterm},
    {"rxvt-unicode", Rxvt},
    {"rxvt-unicode-256color", Rxvt},
    {"linux", Linux},
};

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// clang-format off
const KeyCase Cases[] = {
    // Function keys, plain and with Shift, Ctrl and Alt (xterm's forms, which tmux sends too).
    {"\033OP", {0x3B00}, NotLinux}, {"\033OQ", {0x3C00}, NotLinux}, {"\033OR", {0x3D00}, NotLinux},
    {"\033OS", {0x3E00}, NotLinux}, {"\033[15~", {0x3F00}}, {"\033[17~", {0x4000}}, {"\033[18~", {0x4100}},
    {"\033[19~", {0x4200}}, {"\033[20~", {0x4300}}, {"\033[21~", {0x4400}}, {"\033[23~", {0x8500}, Xterm},
    {"\033[24~", {0x8600}, Xterm}, {"\033[11~", {0x3B00}},
    {"\033[1;2P", {0x5400}}, {"\033[1;2R", {0x5600}}, {"\033[15;2~", {0x5800}}, {"\033[24;2~", {0x8800}},
    {"\033[1;5S", {0x6100}}, {"\033[21;5~", {0x6700}}, {"\033[1;3P", {0x6800}}, {"\033[24;3~", {0x8C00}},
    // rxvt and the console: Shift+F1 to Shift+F10 (Shift+F1 and Shift+F2 are sent as F11 and
    // F12 are, and taken as the shifted keys there).
    {"\033[23~", {0x5400}, NotXterm}, {"\033[24~", {0x5500}, NotXterm}, {"\033[25~", {0x5600}},
    {"\033[26~", {0x5700}}, {"\033[28~", {0x5800}}, {"\033[29~", {0x5900}}, {"\033[31~", {0x5A00}},
    {"\033[32~", {0x5B00}}, {"\033[33~", {0x5C00}}, {"\033[34~", {0x5D00}},
    // The console's own F1 to F5.
    {"\033[[A", {0x3B00}, Linux}, {"\033[[B", {0x3C00}, Linux}, {"\033[[C", {0x3D00}, Linux},
    {"\033[[D", {0x6100}, Linux}, {"\033[[E", {0x3F00}, Linux},  // its F4 is also its Ctrl+F4: Move
    // rxvt: Ctrl as the final ^, Shift as $, both as @; Ctrl+Shift+F1 and F2 are Ctrl+F11 and
    // Ctrl+F12 there; Shift+F11 and Shift+F12 are $.
    {"\033[11^", {0x5E00}}, {"\033[14^", {0x6100}}, {"\033[21^", {0x6700}}, {"\033[25^", {0x6000}},
    {"\033[34^", {0x6700}}, {"\033[23^", {0x5E00}, NotXterm}, {"\033[23^", {0x8900}, Xterm},
    {"\033[24^", {0x8A00}, Xterm}, {"\033[23$", {0x8700}}, {"\033[24$", {0x8800}}, {"\033[24@", {0x8A00}},
    {"\033\033[14^", {0x6B00}}, {"\033\033[23~", {0x6800}, NotXterm},
    // Cursor and editing keys come as the grey keys (E0h); Ctrl and Alt forms.
    {"\033OA", {0x48E0}}, {"\033[A", {0x48E0}}, {"\033[B", {0x50E0}}, {"\033[C", {0x4DE0}}, {"\033[D", {0x4BE0}},
    {"\033OH", {0x47E0}}, {"\033[H", {0x47E0}}, {"\033[1~", {0x47E0}}, {"\033OF", {0x4FE0}}, {"\033[4~", {0x4FE0}},
    {"\033[2~", {0x52E0}}, {"\033[3~", {0x53E0}}, {"\033[5~", {0x49E0}}, {"\033[6~", {0x51E0}},
    {"\033[1;5D", {0x73E0}}, {"\033[1;5C", {0x74E0}}, {"\033[1;5H", {0x77E0}}, {"\033[1;5F", {0x75E0}},
    {"\033[6;5~", {0x76E0}}, {"\033[5;5~", {0x84E0}}, {"\033[3;5~", {0x93E0}}, {"\033[1;5A", {0x8DE0}},
    {"\033[1;2D", {0x4BE0}}, {"\033[1;3D", {0x9B00}}, {"\033\033[A", {0x9800}},
    // rxvt's: Ctrl+Home, End, PgUp, PgDn, Ins, Del; Shift and Ctrl+Shift; the arrows with Shift
    // (CSI a to d) and Ctrl (SS3 a to d).
    {"\033[7~", {0x47E0}}, {"\033[8~", {0x4FE0}}, {"\033[7^", {0x77E0}}, {"\033[8^", {0x75E0}},
    {"\033[5^", {0x84E0}}, {"\033[6^", {0x76E0}}, {"\033[2^", {0x92E0}}, {"\033[3^", {0x93E0}},
    {"\033[3$", {0x53E0}}, {"\033[7$", {0x47E0}}, {"\033[8@", {0x75E0}},
    {"\033[a", {0x48E0}}, {"\033[b", {0x50E0}}, {"\033[c", {0x4DE0}}, {"\033[d", {0x4BE0}},
    {"\033Oa", {0x8DE0}}, {"\033Ob", {0x91E0}}, {"\033Oc", {0x74E0}}, {"\033Od", {0x73E0}},
    {"\033\033[8^", {0x9F00}}, {"\033\033Od", {0x9B00}},
    // Backspace, Enter, Tab, Esc and their modified forms.
    {"\x7f", {0x0E08}}, {"\x08", {0x2308}},  // 08h: Ctrl+H (Ctrl+Backspace sends it too) {"\r", {0x1C0D}}, {"\t", {0x0F09}}, {"\033[Z", {0x0F00}},
    {"\033", {0x011B}}, {"\033\x7f", {0x0E00}},
    {"\033[27;5;13~", {0x1C0A}}, {"\033[13;5u", {0x1C0A}}, {"\033[27;5;9~", {0x9400}}, {"\033[127;5u", {0x0E7F}},
    {"\033[27;2;9~", {0x0F00}}, {"\033[27u", {0x011B}},
    // Kitty's keyboard protocol: keys with Ctrl and Alt, Esc, and its keypad numbers (the
    // cursor and editing keys are NumLock off, digits on); Ctrl+Space is compose as its NUL is.
    {"\033[104;5u", {0x2308}}, {"\033[127;5u", {0x0E7F}}, {"\033[13;5u", {0x1C0A}}, {"\033[45;5u", {0x0C1F}},
    {"\033[32;5u", {0x0300}}, {"\033[9;2u", {0x0F00}}, {"\033[97;4u", {0x1E00}}, {"\033[112;4u", {0x1900}},
    {"\033[13;3u", {0x1C00}}, {"\033[P", {0x3B00}}, {"\033[57423u", {0x4700}}, {"\033[57419u", {0x4800}},
    {"\033[57425u", {0x5200}}, {"\033[57426u", {0x5300}}, {"\033[57399u", {0x5230}}, {"\033[57409u", {0x532E}},
    {"\033[57410u", {0xE02F}}, {"\033[57411u", {0x372A}}, {"\033[57414u", {0xE00D}}, {"\033[57414;5u", {0xE00A}},
    // Ctrl with letters and the keys that type control characters; the NUL of Ctrl+2.
    {"\x01", {0x1E01}}, {"\x1a", {0x2C1A}}, {"\x0a", {0x240A}}, {"\x03", {0x2E03}}, {std::string(1, '\0'), {0x0300}},
    {"\x1f", {0x0C1F}}, {"\x1e", {0x071E}}, {"\x1c", {0x2B1C}}, {"\x1d", {0x1B1D}},
    {"\033[97;5u", {0x1E01}}, {"\033[50;5u", {0x0300}}, {"\033[27;5;104~", {0x2308}},
    // Alt as an Esc prefix and in the modified-key forms.
    {"\033a", {0x1E00}}, {"\033A", {0x1E00}}, {"\033q", {0x1000}}, {"\0331", {0x7800}}, {"\0330", {0x8100}},
    {"\033-", {0x8200}}, {"\033=", {0x8300}}, {"\033[27;3;113~", {0x1000}}, {"\033[109;3u", {0x3200}},
    // Alt with Shift and a key of the digit row is Alt with that key, as on a PC: Alt+@ is
    // Alt+2, not the Ctrl+2 of compose.
    {"\033!", {0x7800}}, {"\033@", {0x7900}}, {"\033)", {0x8100}}, {"\033[27;4;64~", {0x7900}},
    {"\033[", {0x1A00}},
    // The keypad in application mode: sent with NumLock off (digits as the cursor keys) but on
    // the console, which sends it always and tells NumLock's state (on here).
    {"\033Ok", {0x4E2B}, NotLinux}, {"\033Om", {0x4A2D}, NotLinux}, {"\033Oj", {0x372A}, NotLinux},
    {"\033Oo", {0xE02F}, NotLinux}, {"\033OM", {0xE00D}}, {"\033O5M", {0xE00A}, NotLinux},
    {"\033Op", {0x5200}, NotLinux}, {"\033Ow", {0x4700}, NotLinux}, {"\033Ox", {0x4800}, NotLinux},
    {"\033Or", {0x5000}, NotLinux}, {"\033Ot", {0x4B00}, NotLinux}, {"\033Ov", {0x4D00}, NotLinux},
    {"\033On", {0x5300}, NotLinux}, {"\033O2w", {0x4737}, NotLinux},
    {"\033Op", {0x5230}, Linux}, {"\033Ow", {0x4737}, Linux}, {"\033On", {0x532E}, Linux},
    {"\033Ol", {0x4E2B}, Linux}, {"\033OS", {0x4A2D}, Linux}, {"\033OR", {0x372A}, Linux},
    {"\033OQ", {0xE02F}, Linux},
    // Characters: ASCII with the US key's scan code; others as their CP437 byte.
    {"a", {0x1E61}}, {"A", {0x1E41}}, {" ", {0x3920}}, {"+", {0x0D2B}},
    {"\xc3\xa9", {0x0082}}, {"\xc2\xbd", {0x00AB}}, {"\xc3\xbc", {0x0081}}, {"\xe2\x82\xac", {}},
    // Continuation bytes at both ends of their range: \xbf, and \x80 first and last.
    {"\xc2\xbf", {0x00A8}}, {"\xe2\x80\xbc", {0x0013}}, {"\xe2\x94\x80", {0x00C4}},
    // A byte that is not UTF-8 is dropped alone; what follows it is read as usual.
    {"ab\xff" "cd\r", {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1C0D}},
    {"\xe9tude\r", {0x1474, 0x1675, 0x2064, 0x1265, 0x1C0D}},  // Latin-1 "étude"
    {"\xe2\x82y", {0x1579}}, {"\xc3", {}}, {"\xc0\xafz", {0x2C7A}}, {"\xed\xa0\x80z", {0x2C7A}},
    {"\xf0\x9f\x98\x80z", {0x2C7A}}, {"\xf0\x9f\x98z", {0x2C7A}}, {"\xc3\033[A", {0x48E0}},
    // Several keys in one read; input that is no key.
    {"ab\033[Dc", {0x1E61, 0x3062, 0x4BE0, 0x2E63}}, {"\033[1;5Dx", {0x73E0, 0x2D78}},
    {"\033[?1;2c", {}}, {"\033[200~", {}}, {"\033[12;2$y", {}}, {"\033[2 q", {}},
    // Mouse reports, SGR and X10 (three bytes after CSI M, raw above 7Fh), are no keys.
    {"\033[<0;12;5Ma", {0x1E61}}, {"\033[M !!a", {0x1E61}}, {"\033[M#\xff\xa0" "b", {0x3062}},
    // CSI sequences of any length are dropped whole; one broken off gives back the byte that
    // broke it, and CAN cancels it.
    {"\033[" + std::string(3000, '1') + "~k", {0x256B}}, {"\033[" + repeat("1;", 2000) + "mk", {0x256B}},
    {"\033[99999999999999999999~", {}}, {"\033[12\033[B", {0x50E0}}, {"\033[1;\r", {0x1C0D}},
    {"\033[1\x18z", {0x2C7A}}, {"\xc2\x9b" "A", {0x48E0}},
    // Terminal strings (OSC, DCS, APC, PM, SOS) are dropped whole, however long; each ends with
    // ST, BEL or CAN, and a control character or Esc inside ends it and is read as its key.
    {"\033]11;rgb:0000/0000/0000\033\\a", {0x1E61}}, {"\033]0;title\x07" "b", {0x3062}},
    {"\033P1$r0m\033\\", {}}, {"\033P>|xterm(379)\033\\c", {0x2E63}}, {"\033_Gi=1;OK\033\\x", {0x2D78}},
    {"\033^private\033\\", {}}, {"\033Xsos\033\\", {}}, {"\033]52;c;" + std::string(200000, 'Q') + "\x07q", {0x1071}},
    {"\033]0;ab\x18" "c", {0x2E63}}, {"\033]0;x\033[A", {0x48E0}}, {"\033]0;x\ry", {0x1C0D, 0x1579}},
    {"\033]2;caf\xc3\xa9\xc2\x9c" "d", {0x2064}}, {"\xc2\x9d" "0;t\xc2\x9c" "z", {0x2C7A}},
    {"\xc2\x90" "1$r\033\\", {}},
    // The same introducers alone are Alt with their keys (Alt+Shift+P is Alt+P; Alt+_ and
    // Alt+^ are Alt+- and Alt+6).
    {"\033P", {0x1900}}, {"\033X", {0x2D00}}, {"\033_", {0x8200}}, {"\033^", {0x7D00}}, {"\033]", {0x1B00}},
};
// clang-format on

std::vector<uint16_t> words_of(const std::vector<DecodedInput>& keys) {
    std::vector<uint16_t> words;
    for (const DecodedInput& k : keys) words.push_back(k.key_word);
    return words;
}

// clang-format off
// The keys whose reading differs by terminal, as the program reads them: the key word goes
// through the keyboard's translation with the shift flags the terminal machine reports.
const KeyCase ProgramKeys[] = {
    // Setup, Format, Move, Ctrl+End, Ctrl+PgDn in each family's forms.
    {"\033[1;2P", {key::Setup}}, {"\033[23~", {key::Setup}, NotXterm}, {"\033[23~", {key::AltF3}, Xterm},
    {"\033[19;2~", {key::Format}}, {"\033[32~", {key::Format}}, {"\033[1;5S", {key::Move}},
    {"\033[14^", {key::Move}}, {"\033[8^", {key::CtrlEnd}}, {"\033[1;5F", {key::CtrlEnd}},
    {"\033[6^", {key::CtrlPgDn}}, {"\033[6;5~", {key::CtrlPgDn}}, {"\033[a", {key::Up}},
    // Ctrl+H is Home's code, Backspace is Backspace.
    {"\x08", {key::Home}}, {"\x7f", {key::Backspace}},
    // The keypad without NumLock: - and + are KeypadMinus and KeypadPlus (with Shift, the
    // signs), the digits the cursor and editing keys; on the console (NumLock on here) digits
    // and signs.
    {"\033Om", {key::KeypadMinus}, NotLinux}, {"\033Ok", {key::KeypadPlus}, NotLinux},
    {"\033O2m", {'-'}, NotLinux}, {"\033O2k", {'+'}, NotLinux}, {"\033Oj", {'*'}, NotLinux},
    {"\033Oo", {'/'}, NotLinux}, {"\033Ow", {key::Home}, NotLinux}, {"\033Ox", {key::Up}, NotLinux},
    {"\033Ot", {key::Left}, NotLinux}, {"\033Ov", {key::Right}, NotLinux}, {"\033Or", {key::Down}, NotLinux},
    {"\033Oq", {key::End}, NotLinux}, {"\033Os", {key::PgDn}, NotLinux}, {"\033Oy", {key::PgUp}, NotLinux},
    {"\033Op", {key::Ins}, NotLinux}, {"\033On", {key::Del}, NotLinux}, {"\033OM", {key::Enter}},
    {"\033OS", {'-'}, Linux}, {"\033Ol", {'+'}, Linux}, {"\033Ow", {'7'}, Linux}, {"\033Op", {'0'}, Linux},
    {"\033[57412u", {key::KeypadMinus}, NotLinux}, {"\033[57413u", {key::KeypadPlus}, NotLinux},
    {"\033[57423u", {key::Home}},
    {"-", {'-'}}, {"+", {'+'}},
};
// clang-format on

std::string term_label(const ::testing::TestParamInfo<TermCase>& info) {
    std::string name = info.param.term;
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
}

class KeyDecoding : public ::testing::TestWithParam<TermCase> {};

TEST_P(KeyDecoding, EveryKeyGivesItsPcKeyWord) {
    PipeTerminal terminal(GetParam().term);
    ASSERT_TRUE(terminal.ok()) << "no terminal database entry for " << GetParam().term;
    for (const KeyCase& c : Cases) {
        if ((c.terms & GetParam().family) == 0) continue;
        EXPECT_EQ(words_of(terminal.decode(c.bytes)), c.words) << "bytes " << show(c.bytes);
    }
}

TEST_P(KeyDecoding, TheProgramReadsTheKeysOfThisTerminal) {
    PipeTerminal terminal(GetParam().term);
    ASSERT_TRUE(terminal.ok()) << "no terminal database entry for " << GetParam().term;
    SimMachine sim;
    Keyboard keyboard(sim);
    for (const KeyCase& c : ProgramKeys) {
        if ((c.terms & GetParam().family) == 0) continue;
        std::vector<uint16_t> codes;
        for (const DecodedInput& key : terminal.decode(c.bytes)) {
            // As the terminal machine reports them: NumLock on, with the key's own modifiers.
            sim.shift = static_cast<uint8_t>(shift_flags::NumLock | key.shift);
            codes.push_back(keyboard.translate_key(key.key_word));
        }
        EXPECT_EQ(codes, c.words) << "bytes " << show(c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, KeyDecoding, ::testing::ValuesIn(TermNames), term_label);

TEST(KeyDecodingDetail, ModifiersBecomeShiftFlags) {
    PipeTerminal terminal("xterm-256color");
    ASSERT_TRUE(terminal.ok());
    const auto shift_left = terminal.decode("\033[1;2D");
    ASSERT_EQ(shift_left.size(), 1u);
    EXPECT_EQ(shift_left[0].shift, shift_flags::LeftShift);
    const auto ctrl_alt = terminal.decode("\033[1;7D");
    ASSERT_EQ(ctrl_alt.size(), 1u);
    EXPECT_EQ(ctrl_alt[0].shift, shift_flags::Ctrl | shift_flags::Alt);
    EXPECT_EQ(ctrl_alt[0].key_word, 0x9B00);  // Alt wins over Ctrl, as on a PC
}

TEST(KeyDecodingDetail, AnEscAloneThenALetterAreTwoKeys) {
    PipeTerminal terminal("tmux-256color");
    ASSERT_TRUE(terminal.ok());
    EXPECT_EQ(words_of(terminal.decode("\033")), std::vector<uint16_t>{0x011B});
    EXPECT_EQ(words_of(terminal.decode("a")), std::vector<uint16_t>{0x1E61});
}

}  // namespace
}  // namespace ks::posix::test
