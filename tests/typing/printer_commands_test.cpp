// Printer commands: the text syntax, the prompt on row 3, the '*' in the line, the display of
// the command under the cursor, the pool's limits and the bytes sent with the line.
#include "typing/printer_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/keys.h"
#include "support/scenario.h"
#include "typing/typing_checks.h"

namespace ks::test {
namespace {

TEST(CommandText, Syntax) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"<27>E", "\x1B" "E"},
        {"<27><15>", "\x1B\x0F"},
        {"a<<b", "a<b"},
        {"<300>x", "x"},
        {"<27", "\x1B"},
        {"abc<", "abc<"},
        {"<0>", std::string(1, '\0')},
        {"<255>", "\xFF"},
        {"<256>", ""},
        {"<65563>", ""},            // too great, even where 16 bits would wrap it to 27
        {"<00000000027>", "\x1B"},  // leading zeros do not make a value greater
        {"<27x5", "\x1B" "5"},      // whatever follows the digits is skipped
        {"<E>", "<>"},              // '<' without a digit skips the character after it
        // A composed character is its code-page byte: 1,26h is 80h; 5,0 (numbered 0) is 03h.
        {"\x01\xC0\x26\x01\xC0", "\x01\x80"},
        {std::string("a\xC0\x00\x05\xC0" "b", 6), "a\x03" "b"},
        {"\xC0\x01\x0C\xC0", ""},                           // a character without a byte sends nothing
        {std::string("<\xC0\x00\x04\xC0" "x", 6), "<x"},     // '<' skips a composed character whole
        {std::string("<27\xC0\x00\x04\xC0" "x", 8), "\x1B" "x"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.text.size() + 1, 0xEE);
        const uint8_t count = parse_command_text(reinterpret_cast<const uint8_t*>(c.text.c_str()),
                                                 static_cast<uint8_t>(c.text.size()), out.data());
        EXPECT_EQ(std::string(out.begin(), out.begin() + count), c.bytes) << show(c.text);
    }
}

// The text ends at its length, digits or not: what stands after it is not read.
TEST(PrinterCommandText, DigitsStopWhereTheTextEnds) {
    const uint8_t text[] = {'<', '1', '2', '3'};
    uint8_t out[3] = {};
    EXPECT_EQ(parse_command_text(text, 3, out), 1);
    EXPECT_EQ(out[0], 12);
    // A '<' that ends the text is itself, whatever digit lies beyond it.
    const uint8_t lone[] = {'A', '<', '7'};
    EXPECT_EQ(parse_command_text(lone, 2, out), 2);
    EXPECT_EQ(out[1], '<');
}

// Format, the command text, Enter.
void format(Scenario& s, const std::string& text) { s.press(bios::Format).type(text).press(bios::Enter); }

// A row without its trailing blanks, while the program runs.
std::string text(const SimMachine& m, int row) { return row_trimmed(m, row); }

// The display of a command under the cursor: row 3 after "Command: ".
std::string command_row(const SimMachine& m) {
    const std::string row = text(m, 3);
    EXPECT_EQ(row.substr(0, 9), "Command: ");
    return row.size() > 9 ? row.substr(9) : std::string();
}

// Checks made when the program has handled every key so far.
void then_expect_display(Scenario& s, std::string expected) {
    s.then([expected](SimMachine& m) { EXPECT_EQ(command_row(m), expected); });
}
void then_expect_row(Scenario& s, int row, std::string expected) {
    s.then([row, expected](SimMachine& m) { EXPECT_EQ(text(m, row), expected) << "row " << row; });
}

// What was printed after the run's first carriage return.
std::string after_start(const Scenario& s) { return s.printed(0).substr(1); }

// Keeps every message that row 23 showed while the program paused (the "Pos" field stands on
// beside it until the row is cleared), how long it stood, and what row 3 showed meanwhile.
struct MessageWatch {
    std::vector<std::string> seen;
    uint32_t first_read = 0, last_read = 0;
    std::string row3 = "unseen";
    explicit MessageWatch(Scenario& s) {
        s.sim.on_time_read = [this](SimMachine& m) {
            const std::string row = trim_right(text(m, 23).substr(0, 69));
            if (row.empty()) return;
            if (seen.empty() || seen.back() != row) {
                seen.push_back(row);
                first_read = m.clock_hundredths;
            }
            last_read = m.clock_hundredths;
            row3 = text(m, 3);
        };
    }
};

TEST(PrinterCommands, ACommandIsAStarInTheLineAndGoesOutAtItsPlace) {
    Scenario s;
    s.type("a");
    format(s, "<27>E");
    s.type("b").press(bios::Left).press(bios::Left);
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.row_text(1).substr(0, 3), "a*b");
        EXPECT_EQ(m.cell(1, 1).attribute, 0x70);
        EXPECT_EQ(m.cell(1, 2).attribute, 0x07);
        EXPECT_EQ(command_row(m), "<27>E");
        EXPECT_EQ(m.row_text(23).substr(69, 5), "Pos 2");  // the command moved no head
        EXPECT_EQ(m.cursor().row, 1);
        EXPECT_EQ(m.cursor().column, 1);
    });
    s.press(bios::Left);  // off the command: row 3 is cleared
    then_expect_row(s, 3, "");
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), bytes("  ") + "\r" +
                                  "a\x1B"
                                  "Eb" +
                                  "\r\n\r");
    EXPECT_EQ(s.text(0), "ab");  // on row 0 as on paper: the command takes no column
}

// Row 0 lines up with the paper: the previous line's commands take no column there, and a
// scrolled window shows the previous line from the paper column of its first item.
TEST(PrinterCommands, RowZeroShowsThePreviousLineAsOnPaper) {
    Scenario s;
    format(s, "<27>");
    s.type(run_of(40));
    format(s, "<28>");
    s.type(run_of(60, 40)).press(bios::Enter);
    s.then([](SimMachine& m) { EXPECT_EQ(trim_right(m.row_text(0)), run_of(79)); });
    format(s, "<1>");
    s.type(run_of(78));  // the command and 78 characters: the window scrolls by 10 items
    s.run();
    EXPECT_EQ(s.text(1).substr(0, 2), "jk");
    // The window starts after the command and 9 characters: paper column 10.
    EXPECT_EQ(s.text(0), run_of(79, 9));
}

TEST(PrinterCommands, ACommandWithoutBytesShowsAndSendsNothing) {
    Scenario s;
    format(s, "<300>");
    s.press(bios::Left);
    then_expect_row(s, 1, "*");
    then_expect_row(s, 3, "Command:");
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), "\r\r\n\r");
}

TEST(PrinterCommands, AnExtendedCharacterNumberedZeroDoesNotCutTheCommand) {
    // Alt+3 on the keypad gives the character 5,0, whose four-byte form in the prompt's text
    // holds a 00h byte; the bytes after it still belong to the command.
    Scenario s;
    s.press(bios::Format).type("a").press(bios::alt_keypad(3), 0).type("b").press(bios::Enter);
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(show(after_start(s)), show("\ra\x03"
                                         "b\r\n\r"));
}

TEST(PrinterCommands, NoCommandWithoutATypedText) {
    // Enter on the untouched field, Cancel and Esc leave the prompt without a command.
    for (uint16_t key : {bios::Enter, bios::Cancel, bios::Esc}) {
        Scenario s;
        s.press(bios::Format).press(key);
        s.run();
        EXPECT_EQ(s.text(1), "") << std::hex << key;
        EXPECT_EQ(s.text(3), "");
        EXPECT_EQ(s.sim.bells(), 0u);
    }
}

TEST(PrinterCommands, ThePoolHoldsOneHundredAndEightyTwoBytes) {
    Scenario s;
    MessageWatch watch(s);
    format(s, std::string(79, 'A'));
    format(s, std::string(79, 'B'));
    format(s, std::string(22, 'C'));  // 160 + 1 + 22 > 182
    s.then([&](SimMachine& m) {
        EXPECT_EQ(text(m, 1), "**");
        EXPECT_EQ(m.bells(), 1u);
        EXPECT_EQ(watch.seen, (std::vector<std::string>{"Printer Command Too Long"}));
        EXPECT_EQ(watch.last_read - watch.first_read, 150u);
        EXPECT_EQ(text(m, 3), "");
        EXPECT_EQ(text(m, 23).substr(69), "Pos 1");  // drawn again after the message
    });
    format(s, std::string(21, 'C'));
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(s.text(0), "");  // commands only: nothing on paper to line up with
    EXPECT_EQ(after_start(s), "\r" + std::string(79, 'A') + std::string(79, 'B') + std::string(21, 'C') + "\r\n\r");
}

TEST(PrinterCommands, ASeventeenthCommandIsRefusedWithoutAPrompt) {
    Scenario s;
    for (int i = 0; i < 16; ++i) format(s, "<" + std::to_string(i + 1) + ">");
    MessageWatch watch(s);
    s.press(bios::Format).type("z");  // no prompt: the z goes into the line
    s.run();
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"Too Many Printer Commands on Line"}));
    EXPECT_EQ(watch.row3, "");
    EXPECT_EQ(s.text(1), std::string(16, '*') + "z");
    EXPECT_EQ(s.sim.bells(), 1u);
}

TEST(PrinterCommands, DeletingTheFirstOfThreeKeepsTheOthersAndFreesItsRoom) {
    Scenario s;
    format(s, std::string(79, 'A'));
    format(s, std::string(50, 'B'));
    format(s, std::string(50, 'C'));  // the pool is full
    s.press(bios::PgUp).press(bios::Del);
    then_expect_row(s, 1, "**");
    then_expect_display(s, std::string(50, 'B'));
    s.press(bios::Right);
    then_expect_display(s, std::string(50, 'C'));
    format(s, std::string(79, 'D'));  // fits only in the room the first one left
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), "\r" + std::string(50, 'B') + std::string(79, 'D') + std::string(50, 'C') + "\r\n\r");
    EXPECT_EQ(s.sim.bells(), 0u);
}

TEST(PrinterCommands, BackspaceOverACommandDeletesItAndLeavesTheHead) {
    Scenario s;
    s.type("x");
    format(s, "<1>");
    format(s, "<2><2>");
    s.press(bios::Left).press(bios::Backspace);
    then_expect_row(s, 1, "x*");
    s.then([](SimMachine& m) { EXPECT_EQ(text(m, 23).substr(69), "Pos 2"); });
    then_expect_display(s, "<2><2>");
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), bytes(" ") + "\rx\x02\x02\r\n\r");
}

TEST(PrinterCommands, CtrlEndDeletesTheCommandsFromTheCursorOn) {
    Scenario s;
    format(s, "<1>");
    s.type("a");
    format(s, std::string(79, 'B'));
    format(s, std::string(79, 'C'));
    s.press(bios::Left).press(bios::Left).press(bios::CtrlEnd);
    then_expect_row(s, 1, "*a");
    // Their room is free again: these would not fit otherwise.
    format(s, std::string(79, 'D'));
    format(s, std::string(79, 'E'));
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), bytes(" ") +
                                  "\r\x01"
                                  "a" +
                                  std::string(79, 'D') + std::string(79, 'E') + "\r\n\r");
    EXPECT_EQ(s.sim.bells(), 0u);
}

TEST(PrinterCommands, MoveBringsBackTheCommandsWithTheirSlots) {
    Scenario s;
    format(s, "<1>");
    format(s, "<2>");
    format(s, "<3>");
    s.press(bios::Left).press(bios::Backspace);  // slot 1 is free again
    s.press(bios::Enter).press(bios::Move);
    s.press(bios::End);
    format(s, "<4>");  // takes slot 1 of the recalled table
    s.press(bios::PgUp);
    then_expect_row(s, 1, "***");
    then_expect_display(s, "<1>");
    s.press(bios::Right);
    then_expect_display(s, "<3>");
    s.press(bios::Right);
    then_expect_display(s, "<4>");
    s.press(bios::Enter).press(bios::Move).press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s),
              "\r\x01\x03\r\n\r"
              "\r"
              "\r\x01\x03\x04\r\n\r"
              "\r"
              "\r\x01\x03\x04\r\n\r");
}

// A full line has no room for a marker: Format beeps at once, without asking for a command
// that it would throw away.
TEST(PrinterCommands, ACommandOnAFullLineIsRefusedBeforeThePrompt) {
    Scenario s;
    s.type(run_of(196));
    format(s, "<1>");  // 196 bytes: the command makes 199
    s.press(bios::Format);
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.bells(), 1u);
        EXPECT_EQ(m.row_text(3), std::string(80, ' '));
        EXPECT_EQ(m.cursor().row, 1);
    });
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), std::string(196, ' ') + "\r" + run_of(196) + "\x01\r\n\r");
}

// A composed character typed into a command is sent as its code-page byte: é is 82h.
TEST(PrinterCommands, AComposedCharacterIsSentAsItsByte) {
    Scenario s;
    s.press(bios::Format).press(bios::Compose).type("e'").press(bios::Enter);
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(show(after_start(s)), show("\r\x82\r\n\r"));
}

TEST(PrinterCommands, ALongDisplayStopsAtTheEndOfRowFour) {
    Scenario s;
    s.press(bios::Format);
    for (int i = 0; i < 79; ++i) s.press(ctrl_letter('b'));  // the byte 02h, shown as <2>
    s.press(bios::Enter).press(bios::Left);
    std::string display;
    for (int i = 0; i < 79; ++i) display += "<2>";
    s.then([display](SimMachine& m) {
        EXPECT_EQ(m.row_text(3), "Command: " + display.substr(0, 71));
        EXPECT_EQ(m.row_text(4), display.substr(71, 80));
        EXPECT_EQ(text(m, 5), "");
        EXPECT_EQ(text(m, 6), "Line Keystrike Printing");  // the status screen below is untouched
        EXPECT_EQ(m.cursor().row, 1);
    });
    s.press(bios::Right);  // off the command: both rows are cleared
    s.run();
    EXPECT_EQ(s.text(3), "");
    EXPECT_EQ(s.text(4), "");
}

}  // namespace
}  // namespace ks::test
