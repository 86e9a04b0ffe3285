// The keys around the busy prompt, through the whole program on the sim machine: keys typed
// while the printer was busy, before the prompt was shown, wait in order for the typing after
// it; the prompt itself answers only the keys pressed while it is shown; Setup there opens the
// setup dialog, the way to another printer when this one is not there.
#include <gtest/gtest.h>

#include <string>

#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {
namespace {

const std::string BusyPrompt = "*PRINTER BUSY*";

void printer_off(SimMachine& m) { m.printers[0].status = 0; }
void printer_on(SimMachine& m) { m.printers[0].status = printer_status::NotBusy | printer_status::Selected; }

// Dos Text Printer, line mode: each typed character moves the head with a blank, Enter prints
// the line.
TEST(BusyPromptKeys, KeysTypedBeforeThePromptActInOrderAfterEnter) {
    Scenario s;
    s.type("H");
    s.then(printer_off);
    s.type("eld").press(bios::Enter);  // typed while the blank for e waits
    std::string prompt_row;
    s.then([&](SimMachine& m) {
        prompt_row = m.row_text(23);
        printer_on(m);
    });
    s.press(bios::Enter);  // at the prompt
    s.pause().press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(prompt_row.rfind(BusyPrompt, 0), 0u) << prompt_row;
    EXPECT_EQ(show(s.printed(0)), show("\r"
                                       "    "  // the head follows H, e, l, d
                                       "\rHeld\r\n\r"));
    EXPECT_EQ(s.text(0), "");  // shut down
    EXPECT_TRUE(s.sim.keys.empty());
}

// The printer stays off through a first Enter at the prompt: the keys typed before the first
// prompt and those typed during the retry all wait, in order, for the Enter that gets through.
TEST(BusyPromptKeys, KeysTypedDuringTheRetryJoinTheQueue) {
    Scenario s;
    s.then(printer_off);
    s.type("a");
    unsigned prompts = 0;
    s.then([&](SimMachine&) { ++prompts; });
    s.press(bios::Enter).type("b");  // Enter at the first prompt, b during its retry
    s.then([&](SimMachine& m) {
        ++prompts;
        printer_on(m);
    });
    s.press(bios::Enter);
    s.pause().press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(prompts, 2u);
    EXPECT_EQ(show(s.printed(0)), show("\r  "));  // the blanks of a and b, after the first CR
}

TEST(BusyPromptKeys, ExitOrCancelAtThePromptDropsTheKeysTypedBeforeIt) {
    for (uint16_t quit : {bios::Exit, bios::Cancel}) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << quit);
        Scenario s;
        s.type("a");
        s.then(printer_off);
        s.type("bc").press(bios::Enter);
        s.then(printer_on);
        s.press(quit).type("z");
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_EQ(show(s.printed(0)), show("\r "));  // nothing after the blank of a
        EXPECT_EQ(s.sim.keys.size(), 1u);            // z is never read
    }
}

// Exit or Cancel typed while an Enter at the prompt is being retried answers the prompt that
// follows: the run ends there, without a second key.
TEST(BusyPromptKeys, ExitOrCancelDuringTheRetryEndsTheRunAtTheNextPrompt) {
    for (uint16_t quit : {bios::Exit, bios::Cancel}) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << quit);
        Scenario s;
        s.then(printer_off);
        s.type("a");
        unsigned prompts = 0;
        s.then([&](SimMachine&) { ++prompts; });
        s.press(bios::Enter).type("b").press(quit);
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_EQ(prompts, 1u);
        EXPECT_EQ(show(s.printed(0)), show(""));
    }
}

// A quit typed before the first prompt is one of the waiting keys: it acts, in its place, once
// the prompt has been answered with Enter.
TEST(BusyPromptKeys, AQuitTypedBeforeThePromptWaitsItsTurn) {
    Scenario s;
    s.type("a");
    s.then(printer_off);
    s.type("b").press(bios::Exit);
    s.then(printer_on);
    s.press(bios::Enter);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    EXPECT_EQ(show(s.printed(0)), show("\r  "));  // b's blank went out, then Exit ended the run
}

void answer(Scenario& s, std::initializer_list<const char*> texts) {
    for (const char* text : texts) s.type(text).press(bios::Enter);
}

// Dos Text Printer on COM1: at 9600 baud, no parity, 1 stop bit, 8 bits, XON/XOFF.
const auto Com1 = {"1", "5", "8", "1", "1", "2", "1"};

// No settings file and nothing on LPT1:: the run's first carriage return ends at the busy
// prompt. Setup there reaches COM1:, which is opened (its probe byte), gets the carriage
// return, and the typing goes on there; the settings file is written.
TEST(BusyPromptSetup, SetupReachesAnotherPortWhenTheFirstIsNotThere) {
    Scenario s;
    s.sim.printers[0].attached = false;
    // Start-up's look at the keyboard would run an action at the head of the script: F3 (which
    // the typing screen refuses with a beep) stands before it, typed ahead of the prompt.
    s.press(bios::function_key(3));
    std::string prompt_row;
    s.then([&](SimMachine& m) { prompt_row = m.row_text(23); });
    s.press(bios::Setup);
    answer(s, Com1);
    std::string port_row;
    s.then([&](SimMachine& m) { port_row = m.row_text(17); });
    s.type("ab").press(bios::Enter).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(prompt_row.rfind(BusyPrompt, 0), 0u) << prompt_row;
    EXPECT_EQ(trim_right(port_row), "Port                COM1:");
    EXPECT_EQ(show(s.printed(4)), show(std::string("\0\r", 2) + "  \rab\r\n\r"));
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(0, 2, 4, 0xE3)));
    EXPECT_EQ(s.sim.bells(), 1u);  // F3, held at the prompt, acted on COM1:
    EXPECT_EQ(s.sim.return_code(), 0);
}

// A dialog left without completing it brings the prompt back, over the typing screen drawn
// again; nothing changed.
TEST(BusyPromptSetup, ADialogNotCompletedBringsThePromptBack) {
    Scenario s;
    s.type("ab");
    s.then(printer_off);
    s.press(bios::Enter);
    s.then([](SimMachine&) {});  // the prompt
    s.press(bios::Setup).press(bios::Cancel);
    std::string line_row, prompt_row;
    s.then([&](SimMachine& m) {
        line_row = m.row_text(1);
        prompt_row = m.row_text(23);
        printer_on(m);
    });
    s.press(bios::Enter).pause().press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(trim_right(line_row), "ab");
    EXPECT_EQ(prompt_row.rfind(BusyPrompt, 0), 0u) << prompt_row;
    EXPECT_EQ(show(s.printed(0)), show("\r  \rab\r\n\r"));
    EXPECT_FALSE(s.read_file(SettingsName));
}

// The printer goes off under a line being printed: Setup at the prompt moves to LPT2:, where
// the whole line goes, from a carriage return; the old printer gets nothing more. The keys
// typed before the prompt follow on LPT2:.
TEST(BusyPromptSetup, TheLineInHandGoesWholeToTheNewPort) {
    Scenario s;
    s.type("Hi");
    s.then(printer_off);
    s.press(bios::Enter).type("c");
    s.then([](SimMachine&) {});  // the prompt
    s.press(bios::Setup);
    answer(s, {"1", "2"});  // Dos Text Printer, LPT2:
    s.pause().press(bios::Enter).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(show(s.printed(0)), show("\r  "));
    EXPECT_EQ(show(s.printed(1)), show("\rHi\r\n\r \rc\r\n\r"));
}

}  // namespace
}  // namespace ks::test
