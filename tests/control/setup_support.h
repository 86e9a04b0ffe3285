// Helpers of the setup and main-flow scenarios: settings files, menu answers, screen captures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "control/screen_check.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {

// Answers at the dialog's prompts, each typed and then accepted with Enter.
inline Scenario& answer(Scenario& s, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) s.type(text).press(bios::Enter);
    return s;
}

// Takes a screen shot when the program next waits for a key at this point of the script.
inline Scenario& capture(Scenario& s, ScreenShot& shot) {
    return s.then([&shot](SimMachine& m) { shot = ScreenShot::of(m); });
}

// Start-up looks at the keyboard before the typing run begins, which runs the actions at the
// head of the script. A key the typing loop refuses (F3, a beep) makes the actions after it
// wait for the typing run.
inline Scenario& into_typing_run(Scenario& s) { return s.press(bios::function_key(3)); }

// Puts a '#' at each (row, column) where the program next waits for a key, leaving the
// cursor where it was, to show whether a later drawing covers it.
inline Scenario& mark(Scenario& s, std::initializer_list<std::pair<int, int>> cells) {
    return s.then([cells = std::vector<std::pair<int, int>>(cells)](SimMachine& m) {
        const CursorPosition cursor = m.cursor();
        for (auto [row, column] : cells) {
            m.video_set_cursor({static_cast<uint8_t>(row), static_cast<uint8_t>(column)});
            m.video_write_char_attr('#', 0x07, 1);
        }
        m.video_set_cursor(cursor);
    });
}

// Watches row 23 at every clock read: what the error report showed, for how long, and whether
// the rest of the screen was blank meanwhile.
struct ReportWatch {
    std::string shown;
    uint32_t first = 0, last = 0;
    bool rest_blank = true;

    void attach(SimMachine& sim) {
        sim.on_time_read = [this](SimMachine& m) {
            const std::string row = m.row_text(23);
            if (row.rfind("ERROR:", 0) != 0) return;
            if (shown.empty()) first = m.clock_hundredths;
            shown = row.substr(0, row.find_last_not_of(' ') + 1);
            last = m.clock_hundredths;
            for (int r = 0; r < 23; ++r) rest_blank = rest_blank && m.row_text(r) == std::string(80, ' ');
        };
    }
};

}  // namespace ks::test
