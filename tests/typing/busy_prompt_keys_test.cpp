// The keys around the busy prompt, through the whole program on the sim machine: keys typed
// while the printer was busy, before the prompt was shown, wait in order for the typing after
// it; the prompt itself answers only the keys pressed while it is shown.
#include <gtest/gtest.h>

#include <string>

#include "support/keys.h"
#include "support/scenario.h"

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

}  // namespace
}  // namespace ks::test
