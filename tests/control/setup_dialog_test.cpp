// The setup dialog as the user meets it: Setup in the typing run, the numbered menus, the
// port opened again, the settings file written, and the status screen drawn again.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "control/setup_support.h"

namespace ks::test {
namespace {

constexpr uint8_t Line = 2;
constexpr uint8_t Character = 1;

// The status screen rows that the dialog leaves behind (the typing engine owns rows 0 to 4
// and 23).
void expect_status(const ScreenShot& shot, const std::string& category, const std::string& port, uint8_t mode,
                   const SerialShown* serial = nullptr) {
    expect_screen(shot, status_spans(category, port, mode, serial), 5, 22);
}

// ---- Completed dialogs ----

struct Completed {
    const char* name;
    std::optional<std::string> file_before;  // the settings file at start-up
    std::vector<std::string_view> answers;   // each followed by Enter
    uint8_t category, mode, port, serial;    // the setting bytes written
    const char* category_name;
    std::optional<SerialShown> shown;  // the serial rows, for a serial port
};

void PrintTo(const Completed& c, std::ostream* out) { *out << c.name; }

// clang-format off
const Completed CompletedCases[] = {
    {"DosTextSkipsTheModeQuestion", settings_bytes(1, Character, 0, 0), {"1", "1"},
     0, Line, 0, 0x00, "Dos Text Printer", std::nullopt},
    {"Lpt2WritesSerialByteZero", settings_bytes(4, Character, 5, 0xE3), {"2", "2", "2"},
     1, Character, 1, 0x00, "Standard Printer", std::nullopt},
    {"Com1At9600EvenOneStop8BitsXon", std::nullopt, {"5", "1", "5", "8", "3", "1", "2", "1"},
     4, Line, 4, 0xFB, "Epson/IBM", SerialShown{"9600", "Even", "1 Bit", "8 Bits", "Yes"}},
    {"Com3At1200NoneOneStop7BitsNoXon", std::nullopt, {"4", "2", "7", "5", "1", "1", "1", "2"},
     3, Character, 6, 0x80, "NEC SpinWriters", SerialShown{"1200", "None", "1 Bit", "7 Bits", "No"}},
    {"DiabloOnCom2At4800OddTwoStop7Bits", std::nullopt, {"3", "2", "6", "7", "2", "2", "1", "2"},
     2, Character, 5, 0xCC, "Diablo and Compatibles", SerialShown{"4800", "Odd", "2 Bits", "7 Bits", "No"}},
    {"LeadingZeroAndTrailingLetterReadTheDigits", std::nullopt, {"05", "2", "5x", "8", "1", "1", "2", "2"},
     4, Character, 4, 0xE1, "Epson/IBM", SerialShown{"9600", "None", "1 Bit", "8 Bits", "No"}},
};
// clang-format on

class CompletedDialog : public testing::TestWithParam<Completed> {};

TEST_P(CompletedDialog, WritesTheFileOpensThePortAndShowsTheNewSettings) {
    const Completed& c = GetParam();
    Scenario s;
    if (c.file_before) s.write_file(SettingsName, *c.file_before);
    s.press(bios::Setup);
    for (std::string_view text : c.answers) s.type(text).press(bios::Enter);
    ScreenShot after;
    capture(s, after).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")),
              show(settings_bytes(c.category, c.mode, c.port, c.serial)));
    const std::string port_name = std::string(c.port < 4 ? "LPT" : "COM") + char('1' + c.port % 4) + ":";
    expect_status(after, c.category_name, port_name, c.mode, c.shown ? &*c.shown : nullptr);
    if (c.port >= 4) {
        // Programmed with bit 1 forced on, and probed with one NUL.
        const SimSerialPort& serial = s.sim.serial[c.port - 4];
        EXPECT_EQ(serial.init_parameters, std::vector<uint8_t>{static_cast<uint8_t>(c.serial | 0x02)});
        EXPECT_EQ(show(s.printed(c.port)), show(std::string(1, '\0')));
    }
}

INSTANTIATE_TEST_SUITE_P(Setup, CompletedDialog, testing::ValuesIn(CompletedCases),
                         [](const testing::TestParamInfo<Completed>& info) { return std::string(info.param.name); });

TEST(SetupDialog, ExitUpDownAndTabAcceptATypedAnswer) {
    for (uint16_t accept : {bios::Exit, bios::Up, bios::Down, bios::Tab}) {
        SCOPED_TRACE(testing::Message() << "accept key " << std::hex << accept);
        Scenario s;
        s.press(bios::Setup).type("2").press(accept).type("2").press(accept);  // Standard, character mode
        s.type("1").press(accept).press(bios::Exit);                           // LPT1:
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(1, Character, 0, 0)));
    }
}

TEST(SetupDialog, SameSelectionsAgainReopenThePortAndRewriteTheFile) {
    // A file longer than 20 bytes is read from its first 20; the rewrite leaves exactly 20.
    Scenario s;
    s.write_file(SettingsName, settings_bytes(4, Line, 4, 0xFB) + "tail");
    s.press(bios::Setup);
    answer(s, {"5", "1", "5", "8", "3", "1", "2", "1"}).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    EXPECT_EQ(s.sim.serial[0].init_parameters, (std::vector<uint8_t>{0xFB, 0xFB}));  // start-up, then setup
    // The probe at start-up, the typing run's first carriage return, the probe after setup.
    EXPECT_EQ(show(s.printed(4)), show(std::string("\0\r\0", 3)));
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(4, Line, 4, 0xFB)));
}

// ---- Menus that are not answered ----

struct Unanswered {
    const char* menu;
    std::vector<std::string_view> answers_before;  // the answers that lead to the menu
};

const Unanswered UnansweredMenus[] = {
    {"category", {}},
    {"mode", {"5"}},
    {"port", {"5", "2"}},
    {"baud rate", {"5", "2", "5"}},
    {"parity", {"5", "2", "5", "8"}},
    {"stop bits", {"5", "2", "5", "8", "3"}},
    {"word length", {"5", "2", "5", "8", "3", "1"}},
    {"XON/XOFF", {"5", "2", "5", "8", "3", "1", "2"}},
};

TEST(SetupDialog, NoAnswerInAnyMenuPutsAllFourSettingsBack) {
    struct Ending {
        const char* name;
        std::string_view typed;
        uint16_t key;
    };
    const Ending endings[] = {
        {"Cancel", "", bios::Cancel},
        {"Esc", "", bios::Esc},
        {"Enter on an empty field", "", bios::Enter},
        {"a letter", "x", bios::Enter},
        {"a typed digit taken back", "1", bios::Cancel},
    };
    const std::string before = settings_bytes(1, Line, 1, 0x63);  // Standard, line mode, LPT2:
    for (const Unanswered& menu : UnansweredMenus) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(testing::Message() << menu.menu << " menu, " << ending.name);
            Scenario s;
            s.write_file(SettingsName, before);
            s.press(bios::Setup);
            for (std::string_view text : menu.answers_before) s.type(text).press(bios::Enter);
            s.type(ending.typed).press(ending.key);
            ScreenShot after;
            capture(s, after).press(bios::Exit);
            EXPECT_EQ(s.run(), SimEnd::Terminated);
            expect_status(after, "Standard Printer", "LPT2:", Line);
            EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(before));
            EXPECT_TRUE(s.sim.serial[0].init_parameters.empty());
            EXPECT_EQ(s.printed(4), "");
        }
    }
}

// ---- Answers out of range ----

TEST(SetupDialog, PortMenuAsksAgainWithTheSelectionPromptDrawnAfresh) {
    Scenario s;
    s.press(bios::Setup);
    answer(s, {"2", "1"});
    ScreenShot after_nine, after_zero;
    // Marks over the prompt, on the prompt row and in the menu's empty rows.
    mark(s, {{23, 0}, {23, 40}, {20, 0}});
    answer(s, {"9"});
    capture(s, after_nine);
    mark(s, {{23, 0}, {23, 40}, {20, 0}});
    answer(s, {"0"});
    capture(s, after_zero);
    answer(s, {"2"}).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    for (const ScreenShot* shot : {&after_nine, &after_zero}) {
        ASSERT_TRUE(shot->taken);
        EXPECT_EQ(shot->row_text(0), "Printer Port Selection");
        EXPECT_EQ(shot->row_text(23), "Selection:");  // prompt again, field empty, row blanked
        EXPECT_EQ(shot->cell(23, 0).attribute, Bold);
        EXPECT_EQ(shot->cell(20, 0).character, '#');  // the menu was not drawn again
    }
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(1, Line, 1, 0)));
}

TEST(SetupDialog, CategoryAndModeQuestionsReopenTheFieldWithoutAFreshPrompt) {
    Scenario s;
    s.press(bios::Setup);
    ScreenShot after_six, after_three;
    mark(s, {{23, 0}, {23, 40}});
    answer(s, {"6"});
    capture(s, after_six);
    answer(s, {"2"});
    mark(s, {{23, 0}, {23, 40}});
    answer(s, {"3"});
    capture(s, after_three);
    answer(s, {"2", "1"}).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    ASSERT_TRUE(after_six.taken);
    EXPECT_EQ(after_six.row_text(0), "Select Printer Category");
    EXPECT_EQ(after_six.row_text(23), "#election:" + std::string(30, ' ') + "#");
    ASSERT_TRUE(after_three.taken);
    EXPECT_EQ(after_three.row_text(23), "#eystrike Mode: 1 Line; 2 Character:    #");
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(1, Character, 0, 0)));
}

TEST(SetupDialog, SerialMenusAskAgainForAnAnswerOutOfRange) {
    Scenario s;
    s.press(bios::Setup);
    // Baud 9 and 0, parity 4, stop bits 3, word length 3, XON/XOFF 0 and 3 are each asked again.
    answer(s, {"5", "1", "5", "9", "0", "8", "4", "3", "3", "1", "3", "2", "0", "3", "1"}).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(4, Line, 4, 0xFB)));
}

// ---- The menu screens ----

std::vector<Span> category_menu() {
    const char* names[] = {"Dos Text Printer", "Standard Printer", "Diablo and Compatibles", "NEC SpinWriters",
                           "Epson/IBM"};
    std::vector<Span> spans = {{0, 0, "Select Printer Category", Bold}};
    for (int i = 0; i < 5; ++i) {
        spans.push_back({4 + i, 2, std::string(1, char('1' + i)), Bold});
        spans.push_back({4 + i, 5, names[i], Normal});
    }
    return spans;
}

std::vector<Span> numbered_menu(const std::string& title, const std::string& label, std::vector<std::string> values) {
    const int column = static_cast<int>(label.size());
    std::vector<Span> spans = {{0, 0, title, Bold}, {4, 0, label + "1  ", Bold}, {4, column + 3, values[0], Normal}};
    for (int i = 1; i < static_cast<int>(values.size()); ++i) {
        spans.push_back({4 + i, column, std::string(1, char('1' + i)) + "  ", Bold});
        spans.push_back({4 + i, column + 3, values[i], Normal});
    }
    return spans;
}

std::vector<Span> with_prompt(std::vector<Span> spans) {
    spans.push_back({23, 0, "Selection: ", Bold});
    return spans;
}

TEST(SetupDialog, MenuScreens) {
    const std::string serial = "Serial Port Setup";
    std::vector<Span> mode_question = category_menu();
    for (const Span& span : std::vector<Span>{{23, 0, "Keystrike Mode: 1 ", Bold},
                                              {23, 18, "Line; ", Normal},
                                              {23, 24, "2 ", Bold},
                                              {23, 26, "Character: ", Normal}})
        mode_question.push_back(span);
    // clang-format off
    const std::vector<std::vector<Span>> screens = {
        with_prompt(category_menu()),
        mode_question,
        with_prompt(numbered_menu("Printer Port Selection", "Port  ",
                                  {"LPT1:", "LPT2:", "LPT3:", "LPT4:", "COM1:", "COM2:", "COM3:", "COM4:"})),
        with_prompt(numbered_menu(serial, "Baud Rate:  ", {"110", "150", "300", "600", "1200", "2400", "4800", "9600"})),
        with_prompt(numbered_menu(serial, "Parity:  ", {"None", "Odd", "Even"})),
        with_prompt(numbered_menu(serial, "Stop Bits:  ", {"1 Bit", "2 Bits"})),
        with_prompt(numbered_menu(serial, "Word Length:  ", {"7 Bits", "8 Bits"})),
        with_prompt(numbered_menu(serial, "XON/XOFF:  ", {"Yes", "No"})),
    };
    // clang-format on
    const std::string_view answers[] = {"2", "1", "5", "8", "3", "1", "2", "1"};
    std::vector<ScreenShot> shots(screens.size());
    Scenario s;
    s.press(bios::Setup);
    for (size_t i = 0; i < screens.size(); ++i) {
        capture(s, shots[i]);
        answer(s, {answers[i]});
    }
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    for (size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "menu screen " << i);
        expect_screen(shots[i], screens[i], 0, 24);
    }
}

// ---- Failures after the menus ----

TEST(SetupDialog, PortThatFailsToOpenIsReportedAndTheSettingsComeBack) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(1, Line, 1, 0));
    s.sim.serial[0].attached = false;  // the probe times out
    ReportWatch report;
    report.attach(s.sim);
    s.press(bios::Setup);
    answer(s, {"5", "2", "5", "8", "3", "1", "2", "1"});
    ScreenShot after;
    capture(s, after).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "ERROR:  Error Initializing Port");
    EXPECT_EQ(report.last - report.first, 200u);
    EXPECT_TRUE(report.rest_blank);
    expect_status(after, "Standard Printer", "LPT2:", Line);
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(1, Line, 1, 0)));
    // The new port keeps the programming it got.
    EXPECT_EQ(s.sim.serial[0].init_parameters, std::vector<uint8_t>{0xFB});
    EXPECT_EQ(s.sim.return_code(), 0);
}

TEST(SetupDialog, SettingsFileThatCannotBeWrittenPutsTheSettingsBackAndSaysSo) {
    Scenario s;
    std::filesystem::create_directory(s.path(SettingsName));
    ReportWatch report;
    report.attach(s.sim);
    s.press(bios::Setup);
    answer(s, {"5", "2", "5", "8", "3", "1", "2", "1"});
    ScreenShot after;
    capture(s, after).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "ERROR:  Settings File not Written");
    EXPECT_EQ(report.last - report.first, 200u);
    expect_status(after, "Dos Text Printer", "LPT1:", Line);
    // The new port was opened before the write failed.
    EXPECT_EQ(s.sim.serial[0].init_parameters, std::vector<uint8_t>{0xFB});
    EXPECT_EQ(show(s.printed(4)), show(std::string(1, '\0')));
    EXPECT_TRUE(std::filesystem::is_directory(s.path(SettingsName)));
}

// The bytes reached the file, but the disk refused to flush them: not saved, as for any
// failed write.
TEST(SetupDialog, SettingsWhoseFlushFailsPutTheSettingsBackAndSaySo) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(1, Line, 1, 0));
    s.sim.dos().set_sync([](int) {
        errno = EIO;
        return -1;
    });
    ReportWatch report;
    report.attach(s.sim);
    s.press(bios::Setup);
    answer(s, {"5", "2", "5", "8", "3", "1", "2", "1"});
    ScreenShot after;
    capture(s, after).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "ERROR:  Settings File not Written");
    expect_status(after, "Standard Printer", "LPT2:", Line);
}

// A failed setup on the serial port in use programs it back to the settings in force, so that
// the port runs as the status screen says: COM1: at 9600, no parity, 1 stop bit, 8 bits, no
// XON/XOFF, after a setup of 110 baud, even parity, 2 stop bits, 7 bits, XON/XOFF whose
// settings file could not be written.
TEST(SetupDialog, AFailedSetupProgramsThePortBackToTheSettingsInForce) {
    Scenario s;
    const uint8_t in_force = 0xE1;
    s.write_file(SettingsName, settings_bytes(1, Line, 4, in_force));
    s.sim.dos().set_sync([](int) {
        errno = EIO;
        return -1;
    });
    s.press(bios::Setup);
    answer(s, {"2", "1", "5", "1", "3", "2", "1", "1"});
    ScreenShot after;
    capture(s, after).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    const SerialShown shown{"9600", "None", "1 Bit", "8 Bits", "No"};
    expect_status(after, "Standard Printer", "COM1:", Line, &shown);
    // Programmed at start-up, for the setup, and back again; the word-length bit 1 is forced on.
    EXPECT_EQ(s.sim.serial[0].init_parameters, (std::vector<uint8_t>{0xE3, 0x1E, 0xE3}));
    EXPECT_EQ(s.sim.return_code(), 0);
}

}  // namespace
}  // namespace ks::test
