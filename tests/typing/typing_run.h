// A typing run on a bare sim machine: the typing engine with the parts beneath it, for any
// category and mode, and with a stand-in for the setup dialog that changes the settings the
// way a test says. It reads like a Scenario: keys in, then the screen and the printer bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "editor/field_editor.h"
#include "files/file_library.h"
#include "keyboard/keyboard.h"
#include "machine/sim/sim_machine.h"
#include "ports/ports.h"
#include "screen/screen.h"
#include "screen/script_bytes.h"
#include "settings/current_settings.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "typing/printer_output.h"
#include "typing/setup_dialog.h"
#include "typing/typing_engine.h"
#include "typing/typing_frame.h"

namespace ks::test {

// Clears the screen, as the dialog does, and changes the settings, telling the typing engine
// first as a completed dialog does.
class StandInSetup final : public SetupDialog {
public:
    StandInSetup(Screen& screen, CurrentSettings& settings) : screen_(screen), settings_(settings) {}

    std::function<void(CurrentSettings&)> choose = [](CurrentSettings&) {};
    unsigned runs = 0;

    void run_setup_dialog(SettingsChange* change) override {
        ++runs;
        screen_.draw_byte(script::ClearScreen);
        CurrentSettings next = settings_;
        choose(next);
        if (change != nullptr) change->before_settings_change(next);
        settings_ = next;
    }

private:
    Screen& screen_;
    CurrentSettings& settings_;
};

class TypingRun {
public:
    TypingRun(uint8_t category, uint8_t mode) {
        files.set_device_writer(&ports);
        state.current_settings.category = &PrinterCategories[category];
        state.current_settings.mode = mode;
        engine.set_setup_dialog(&setup);
    }

    SimMachine sim;
    Screen screen{sim};
    Keyboard keyboard{sim};
    FileLibrary files{sim};
    SharedState state;
    TypingFrame frame;
    PrinterOutput output{screen, keyboard, ports, state.current_settings, frame};
    Ports ports{sim, files, state.current_settings, output.staging.data()};
    FieldEditor editor{screen, keyboard};
    TypingEngine engine{screen, keyboard, output, editor, state};
    StandInSetup setup{screen, state.current_settings};

    TypingRun& type(std::string_view text) {
        for (char c : text) sim.type_key(key_word_for(c), shift_for(c));
        return *this;
    }
    TypingRun& press(uint16_t key_word) {
        sim.type_key(key_word, shift_flags::NumLock);
        return *this;
    }
    TypingRun& then(std::function<void(SimMachine&)> action) {
        sim.then(std::move(action));
        return *this;
    }

    // One typing run from its start until Exit or the end of the keys.
    SimEnd run() {
        return sim.run([this](Machine&) {
            keyboard.keyboard_init();
            (void)ports.open_port();
            frame.run([this] {
                state.typing_state = typing_state_for(state.current_settings.mode);
                engine.typing_loop();
            });
            state.typing_state = TypingOff;
        });
    }

    std::string printed() const { return {sim.printers[0].received.begin(), sim.printers[0].received.end()}; }
    std::string text(int r) const { return row_trimmed(sim, r); }
};

}  // namespace ks::test
