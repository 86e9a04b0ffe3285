// The setup dialog's numbered menus: category, mode, port and the five serial settings,
// answered at a "Selection: " prompt on row 23.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "control/settings.h"
#include "editor/field_editor.h"
#include "ports/ports.h"
#include "screen/screen.h"
#include "settings/current_settings.h"
#include "typing/setup_dialog.h"

namespace ks {

class SetupMenus final : public SetupDialog {
public:
    SetupMenus(Screen& screen, FieldEditor& editor, Ports& ports, Settings& settings, SharedState& state);

    // Only a completed chain of menus changes anything: change hears of the new settings, the
    // new port is opened, the settings file written. Every other way out puts the four
    // settings back, and a port already opened with the new ones is programmed again with the
    // old. Either way the status screen is drawn again.
    void run_setup_dialog(SettingsChange* change) override;

    // Draws the selection prompt and reads a number in its field; nothing when no number was
    // given.
    std::optional<uint16_t> ask_number();

private:
    // Reads a number in a field of the prompt row that starts at the column, without drawing
    // a prompt.
    std::optional<uint16_t> read_number(uint8_t column);
    // Category, mode, port and serial menus into next; false as soon as a menu gets no answer.
    bool run_chain(CurrentSettings& next);
    // The menus of the chain, in their order; each gives nothing when it got no answer.
    std::optional<const PrinterCategory*> choose_category();
    std::optional<uint8_t> choose_mode(const PrinterCategory& category);
    std::optional<uint8_t> choose_port();
    std::optional<uint8_t> choose_serial();
    // Closes the old port, makes next current, opens its port and writes the settings file;
    // false, after the message, when either fails.
    bool reopen_and_save(const CurrentSettings& next);
    // Puts the saved settings back and programs their port again, in case the failed step had
    // already programmed it with the new ones.
    void restore(const CurrentSettings& saved);

    Screen& screen_;
    FieldEditor& editor_;
    Ports& ports_;
    Settings& settings_;
    CurrentSettings& current_;
    // The field's text: up to two characters and the NUL.
    std::array<uint8_t, 3> field_{};
};

}  // namespace ks
