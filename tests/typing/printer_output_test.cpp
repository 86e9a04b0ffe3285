// Printer output on a bare sim machine inside a typing run: the head motions of every category,
// the reset of the wait counter and the busy prompt.
#include "typing/printer_output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace ks {
namespace {

using test::bios::Enter;

struct PrinterOutputTest : ::testing::Test {
    SimMachine sim;
    Screen screen{sim};
    Keyboard keyboard{sim};
    FileLibrary files{sim};
    CurrentSettings settings;
    TypingFrame frame;
    PrinterOutput output{screen, keyboard, ports, settings, frame};
    Ports ports{sim, files, settings, output.staging.data()};

    PrinterOutputTest() { files.set_device_writer(&ports); }

    // Runs body as a typing run; true when body ran to its end.
    template <typename Body>
    bool typing_run(Body body) {
        bool finished = false;
        end = sim.run([&](Machine&) {
            frame.run([&] {
                body();
                finished = true;
            });
        });
        return finished;
    }

    std::string printed() const { return {sim.printers[0].received.begin(), sim.printers[0].received.end()}; }
    void printer_busy() { sim.printers[0].busy_polls = 1'000'000'000; }
    void printer_ready() { sim.printers[0].busy_polls = 0; }

    SimEnd end = SimEnd::Returned;
};

struct Motion {
    const char* name;
    void (*run)(PrinterOutput&);
    int column_change;
};

// clang-format off
const Motion Motions[] = {
    {"head_left",         [](PrinterOutput& o) { o.head_left(); },              -1},
    {"head_right",        [](PrinterOutput& o) { o.head_right(); },             +1},
    {"print_and_advance", [](PrinterOutput& o) { o.print_and_advance('x'); },   +1},
    {"carriage_return",   [](PrinterOutput& o) { o.carriage_return(); },         0},
    {"line_feed",         [](PrinterOutput& o) { o.line_feed(); },               0},
    {"reverse_line_feed", [](PrinterOutput& o) { o.reverse_line_feed(); },       0},
};

// The bytes of each motion above, for each category in table order.
const std::vector<std::vector<std::string>> MotionBytes = {
    //  left    right      advance    return  feed    reverse
    {   "",     " ",       "x",       "\r",   "\n",   ""       },  // Dos Text Printer
    {   "\b",   "  \b",    "x \b",    "\r",   "\n",   ""       },  // Standard Printer
    {   "\b",   " ",       "x",       "\r",   "\n",   "\x1B\n" },  // Diablo and Compatibles
    {   "\b",   "  \b",    "x \b",    "\r",   "\n",   ""       },  // NEC SpinWriters
    {   "\b",   "  \b",    "x \b",    "\r",   "\n",   ""       },  // Epson/IBM
};
// clang-format on

TEST_F(PrinterOutputTest, HeadMotionsOfEveryCategory) {
    ASSERT_EQ(MotionBytes.size(), PrinterCategories.size());
    for (std::size_t c = 0; c < PrinterCategories.size(); ++c) {
        settings.category = &PrinterCategories[c];
        for (std::size_t m = 0; m < std::size(Motions); ++m) {
            sim.printers[0].received.clear();
            output.head_column = 5;
            EXPECT_TRUE(typing_run([&] { Motions[m].run(output); }));
            EXPECT_EQ(test::show(printed()), test::show(MotionBytes[c][m]))
                << PrinterCategories[c].name << " " << Motions[m].name;
            // The column follows the motion even when nothing was sent for it.
            EXPECT_EQ(output.head_column, 5 + Motions[m].column_change)
                << PrinterCategories[c].name << " " << Motions[m].name;
        }
    }
}

TEST_F(PrinterOutputTest, AHeadAtTheMarginDoesNotMoveLeft) {
    for (std::size_t c = 0; c < PrinterCategories.size(); ++c) {
        settings.category = &PrinterCategories[c];
        sim.printers[0].received.clear();
        output.head_column = 1;
        EXPECT_TRUE(typing_run([&] { output.head_left(); }));
        EXPECT_EQ(printed(), "") << PrinterCategories[c].name;
        EXPECT_EQ(output.head_column, 1) << PrinterCategories[c].name;
    }
}

TEST_F(PrinterOutputTest, ColumnCountsBeforeControlString4ForAPrintedByteOnly) {
    settings.category = &PrinterCategories[1];
    std::vector<uint16_t> columns;  // head_column as each byte goes out
    sim.printers[0].on_status = [&](SimMachine&, uint8_t) { columns.push_back(output.head_column); };
    output.head_column = 5;
    typing_run([&] { output.head_right(); });
    EXPECT_EQ(columns, (std::vector<uint16_t>{5, 5, 5}));
    columns.clear();
    typing_run([&] { output.print_and_advance('x'); });
    EXPECT_EQ(columns, (std::vector<uint16_t>{6, 7, 7}));
}

TEST_F(PrinterOutputTest, WaitCountStartsAfreshForEveryByteThePrinterTook) {
    const bool finished = typing_run([&] {
        sim.printers[0].busy_polls = 5001;
        output.put_printer_byte('a');
        EXPECT_EQ(ports.printer_wait_count, 0u);
        sim.printers[0].busy_polls = 5001;
        output.put_printer_byte('b');
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(printed(), "ab");
    EXPECT_EQ(sim.row_text(23), std::string(80, ' '));  // no prompt
}

// The prompt on row 23: its pieces and their attributes, then blanks to the end of the row.
void expect_busy_prompt(const SimMachine& m) {
    // clang-format off
    const std::pair<const char*, uint8_t> pieces[] = {
        {"*PRINTER BUSY*", 0x0F}, {" Press ", 0x07}, {"ENTER", 0x0F}, {" to Continue, ", 0x07},
        {"EXIT", 0x0F},           {" or ", 0x07},    {"CANCEL", 0x0F}, {" to Quit", 0x07},
    };
    // clang-format on
    int column = 0;
    for (auto [text, attribute] : pieces) {
        for (const char* p = text; *p; ++p, ++column) {
            EXPECT_EQ(m.cell(23, column).character, static_cast<uint8_t>(*p)) << "column " << column;
            EXPECT_EQ(m.cell(23, column).attribute, attribute) << "column " << column;
        }
    }
    for (; column < 80; ++column) {
        EXPECT_EQ(m.cell(23, column).character, ' ') << "column " << column;
        EXPECT_EQ(m.cell(23, column).attribute, 0x07) << "column " << column;
    }
}

TEST_F(PrinterOutputTest, BusyPromptComesBackUntilThePrinterTakesTheByteOnce) {
    printer_busy();
    unsigned prompts = 0;
    sim.then([&](SimMachine& m) {
        ++prompts;
        expect_busy_prompt(m);
        EXPECT_EQ(m.printers[0].status_reads, 5002u);
        EXPECT_EQ(ports.printer_wait_count, 0u);
    });
    sim.type_key(Enter);
    sim.then([&](SimMachine& m) {
        ++prompts;
        expect_busy_prompt(m);
        EXPECT_EQ(m.printers[0].status_reads, 2 * 5002u);  // a full new wait after Enter
        printer_ready();
    });
    sim.type_key(Enter);

    const bool finished = typing_run([&] {
        // Over a row that held something else, in reverse.
        screen.draw_script(
            "\x10\x00\x17\x12"
            "Pos 17 and other text that stands on the row");
        output.put_printer_byte('a');
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(prompts, 2u);
    EXPECT_EQ(printed(), "a");
    EXPECT_EQ(sim.printers[0].print_calls, 1u);
    EXPECT_EQ(ports.printer_wait_count, 0u);
    EXPECT_EQ(sim.row_text(23), std::string(80, ' '));
    EXPECT_EQ(sim.cursor().row, 23);
    EXPECT_EQ(sim.cursor().column, 0);
    EXPECT_TRUE(sim.keys.empty());
}

TEST_F(PrinterOutputTest, ExitOrCancelAtTheBusyPromptEndsTheRunWithNoFurtherByte) {
    for (uint16_t quit : {test::bios::Exit, test::bios::Cancel}) {
        sim.printers[0] = {};
        printer_busy();
        sim.then([&](SimMachine&) { printer_ready(); });
        sim.type_key(quit);
        sim.type_key(Enter);  // never read
        bool after_first = false;
        const bool finished = typing_run([&] {
            output.put_printer_byte('a');
            after_first = true;
            output.put_printer_byte('b');
        });
        EXPECT_FALSE(finished) << quit;
        EXPECT_FALSE(after_first) << quit;
        EXPECT_FALSE(frame.active());
        EXPECT_EQ(end, SimEnd::Returned);  // run() came back normally
        EXPECT_EQ(printed(), "") << quit;
        EXPECT_EQ(sim.printers[0].print_calls, 0u);
        EXPECT_EQ(sim.keys.size(), 1u);
        sim.keys.clear();
    }
}

// Setup among them: without a typing engine to run the dialog it is one more key.
TEST_F(PrinterOutputTest, OtherKeysAtTheBusyPromptAreDroppedSilently) {
    using namespace test::bios;
    printer_busy();
    const uint16_t others[] = {test::key_word_for('x'), Space, Esc,   F2, Backspace, Up, CtrlEnter,
                               test::bios::Setup,       Move,  Format};
    sim.then([&](SimMachine& m) { expect_busy_prompt(m); });  // the keys after it are pressed at the prompt
    for (uint16_t word : others) sim.type_key(word);
    sim.then([&](SimMachine& m) {
        expect_busy_prompt(m);
        EXPECT_EQ(m.printers[0].status_reads, 5002u);  // no key made it try again
        printer_ready();
    });
    sim.type_key(Enter);
    EXPECT_TRUE(typing_run([&] { output.put_printer_byte('a'); }));
    EXPECT_EQ(printed(), "a");
    EXPECT_EQ(sim.bells(), 0u);
    EXPECT_TRUE(sim.keys.empty());
}

TEST_F(PrinterOutputTest, OutsideATypingRunAByteGivenUpIsDroppedWithoutAPrompt) {
    printer_busy();
    sim.run([&](Machine&) { output.put_printer_byte('a'); });
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(ports.printer_wait_count, 0u);
    EXPECT_EQ(sim.row_text(23), std::string(80, ' '));
}

}  // namespace
}  // namespace ks
