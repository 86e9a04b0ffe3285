// What each key of the terminal becomes: the bytes that xterm, VTE, tmux, screen and the Linux
// console send, decoded by ncurses for each TERM as a real terminal would be, and the PC key
// words that come out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "posix/pipe_terminal.h"
#include "support/scenario.h"

namespace ks::posix::test {
namespace {

using ks::test::show;

enum Terms : uint8_t { All, NotLinux, LinuxOnly };

struct KeyCase {
    const char* bytes;
    std::vector<uint16_t> words;  // empty: the input is dropped
    Terms terms = All;
};

constexpr const char* TermNames[] = {"xterm-256color", "screen", "screen-256color", "tmux-256color", "linux"};

// clang-format off
const KeyCase Cases[] = {
    // Function keys, plain and with Shift, Ctrl and Alt (xterm's forms, which tmux sends too).
    {"\033OP", {0x3B00}, NotLinux}, {"\033OQ", {0x3C00}, NotLinux}, {"\033OR", {0x3D00}, NotLinux},
    {"\033OS", {0x3E00}, NotLinux}, {"\033[15~", {0x3F00}}, {"\033[17~", {0x4000}}, {"\033[18~", {0x4100}},
    {"\033[19~", {0x4200}}, {"\033[20~", {0x4300}}, {"\033[21~", {0x4400}}, {"\033[23~", {0x8500}, NotLinux},
    {"\033[24~", {0x8600}, NotLinux}, {"\033[11~", {0x3B00}},
    {"\033[1;2P", {0x5400}}, {"\033[1;2R", {0x5600}}, {"\033[15;2~", {0x5800}}, {"\033[24;2~", {0x8800}},
    {"\033[1;5S", {0x6100}}, {"\033[21;5~", {0x6700}}, {"\033[1;3P", {0x6800}}, {"\033[24;3~", {0x8C00}},
    {"\033[25~", {0x5600}}, {"\033[34~", {0x5D00}},  // rxvt and the console: Shift+F3, Shift+F10
    // The console's own F1 to F5, and its Shift+F1 and Shift+F2 (sent as F11 and F12).
    {"\033[[A", {0x3B00}, LinuxOnly}, {"\033[[E", {0x3F00}, LinuxOnly},
    {"\033[23~", {0x5400}, LinuxOnly}, {"\033[24~", {0x5500}, LinuxOnly},
    {"\033[[D", {0x6100}, LinuxOnly},  // the console's F4, which is also its Ctrl+F4: Move
    // Cursor and editing keys come as the grey keys (E0h); Ctrl and Alt forms.
    {"\033OA", {0x48E0}}, {"\033[A", {0x48E0}}, {"\033[B", {0x50E0}}, {"\033[C", {0x4DE0}}, {"\033[D", {0x4BE0}},
    {"\033OH", {0x47E0}}, {"\033[H", {0x47E0}}, {"\033[1~", {0x47E0}}, {"\033OF", {0x4FE0}}, {"\033[4~", {0x4FE0}},
    {"\033[2~", {0x52E0}}, {"\033[3~", {0x53E0}}, {"\033[5~", {0x49E0}}, {"\033[6~", {0x51E0}},
    {"\033[1;5D", {0x73E0}}, {"\033[1;5C", {0x74E0}}, {"\033[1;5H", {0x77E0}}, {"\033[1;5F", {0x75E0}},
    {"\033[6;5~", {0x76E0}}, {"\033[5;5~", {0x84E0}}, {"\033[3;5~", {0x93E0}}, {"\033[1;5A", {0x8DE0}},
    {"\033[1;2D", {0x4BE0}}, {"\033[1;3D", {0x9B00}}, {"\033\033[A", {0x9800}},
    // Backspace, Enter, Tab, Esc and their modified forms.
    {"\x7f", {0x0E08}}, {"\x08", {0x0E7F}}, {"\r", {0x1C0D}}, {"\t", {0x0F09}}, {"\033[Z", {0x0F00}},
    {"\033", {0x011B}}, {"\033\x7f", {0x0E00}},
    {"\033[27;5;13~", {0x1C0A}}, {"\033[13;5u", {0x1C0A}}, {"\033[27;5;9~", {0x9400}}, {"\033[127;5u", {0x0E7F}},
    {"\033[27;2;9~", {0x0F00}}, {"\033[27u", {0x011B}},
    // Ctrl with letters and the keys that type control characters; the NUL of Ctrl+2.
    {"\x01", {0x1E01}}, {"\x1a", {0x2C1A}}, {"\x0a", {0x240A}}, {"\x03", {0x2E03}}, {"\x00", {0x0300}},
    {"\x1f", {0x0C1F}}, {"\x1e", {0x071E}}, {"\x1c", {0x2B1C}}, {"\x1d", {0x1B1D}},
    {"\033[97;5u", {0x1E01}}, {"\033[50;5u", {0x0300}}, {"\033[27;5;104~", {0x2308}},
    // Alt as an Esc prefix and in the modified-key forms.
    {"\033a", {0x1E00}}, {"\033A", {0x1E00}}, {"\033q", {0x1000}}, {"\0331", {0x7800}}, {"\0330", {0x8100}},
    {"\033-", {0x8200}}, {"\033=", {0x8300}}, {"\033[27;3;113~", {0x1000}}, {"\033[109;3u", {0x3200}},
    // Alt with Shift and a key of the digit row is Alt with that key, as on a PC: Alt+@ is
    // Alt+2, not the Ctrl+2 of compose.
    {"\033!", {0x7800}}, {"\033@", {0x7900}}, {"\033)", {0x8100}}, {"\033[27;4;64~", {0x7900}},
    {"\033[", {0x1A00}},
    // The keypad in application mode.
    {"\033Ok", {0x4E2B}, NotLinux}, {"\033Om", {0x4A2D}, NotLinux}, {"\033Oj", {0x372A}, NotLinux},
    {"\033Oo", {0xE02F}, NotLinux}, {"\033OM", {0xE00D}}, {"\033O5M", {0xE00A}, NotLinux}, {"\033Op", {0x5230}},
    {"\033Ol", {0x4E2B}, LinuxOnly}, {"\033OS", {0x4A2D}, LinuxOnly}, {"\033OR", {0x372A}, LinuxOnly},
    {"\033OQ", {0xE02F}, LinuxOnly},
    // Characters: ASCII with the US key's scan code; others as their CP437 byte.
    {"a", {0x1E61}}, {"A", {0x1E41}}, {" ", {0x3920}}, {"+", {0x0D2B}},
    {"\xc3\xa9", {0x0082}}, {"\xc2\xbd", {0x00AB}}, {"\xc3\xbc", {0x0081}}, {"\xe2\x82\xac", {}},
    // Several keys in one read; input that is no key.
    {"ab\033[Dc", {0x1E61, 0x3062, 0x4BE0, 0x2E63}}, {"\033[1;5Dx", {0x73E0, 0x2D78}},
    {"\033[?1;2c", {}}, {"\033[200~", {}},
};
// clang-format on

std::vector<uint16_t> words_of(const std::vector<DecodedInput>& keys) {
    std::vector<uint16_t> words;
    for (const DecodedInput& k : keys) words.push_back(k.key_word);
    return words;
}

class KeyDecoding : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyDecoding, EveryKeyGivesItsPcKeyWord) {
    const bool linux_console = std::string(GetParam()) == "linux";
    PipeTerminal terminal(GetParam());
    ASSERT_TRUE(terminal.ok()) << GetParam();
    for (const KeyCase& c : Cases) {
        if ((c.terms == NotLinux && linux_console) || (c.terms == LinuxOnly && !linux_console)) continue;
        const std::string bytes = c.bytes[0] == '\0' ? std::string(1, '\0') : std::string(c.bytes);
        EXPECT_EQ(words_of(terminal.decode(bytes)), c.words) << "bytes " << show(bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, KeyDecoding, ::testing::ValuesIn(TermNames),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name) if (ch == '-') ch = '_';
                             return name;
                         });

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
