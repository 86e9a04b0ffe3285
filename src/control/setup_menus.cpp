#include "control/setup_menus.h"

#include <string_view>

#include "control/error_report.h"
#include "control/port_names.h"
#include "control/status_screen.h"
#include "screen/script_bytes.h"

namespace ks {

namespace {

constexpr uint8_t PromptRow = 23;
constexpr uint8_t SelectionColumn = 11;  // right after "Selection: "
constexpr uint8_t ModeColumn = 37;       // right after the mode question
constexpr uint8_t FirstOptionRow = 4;

// Cursor to column 0 of row 23, blank the row, the prompt in bold.
// clang-format off
constexpr char SelectionPrompt[] = "\x10\x00\x17\x0B\x1D" "Selection: " "\x1C";
// clang-format on
// Over the earlier prompt and its answer, without blanking the row first.
// clang-format off
constexpr char ModePrompt[] =
    "\x10\x00\x17\x1D" "Keystrike Mode: 1 " "\x1C" "Line; " "\x1D" "2 " "\x1C" "Character: ";
// clang-format on
// The answer's field starts right after the prompt's 37 characters (4 + 3 bytes are controls).
static_assert(sizeof ModePrompt - 1 - 4 - 3 == ModeColumn);

// clang-format off
constexpr char CategoryTitle[] = "\x0C\x08\x1D" "Select Printer Category" "\x1C";
constexpr char PortTitle[] = "\x0C\x08\x1D" "Printer Port Selection" "\x1C";
constexpr char SerialTitle[] = "\x0C\x08\x1D" "Serial Port Setup" "\x1C";
// clang-format on

struct MenuOption {
    const char* text;
    uint8_t value;  // the port number, or the bits of the SerialSettings byte
};

// A numbered menu from row 4 on: the label and the numbers in bold, each number followed by
// two blanks; the options in the normal attribute, their numbers lined up under the first.
struct NumberedMenu {
    const char* label;
    uint8_t column;  // of the numbers
    uint8_t mask;    // the SerialSettings bits that the answer sets
    uint8_t count;
    std::array<MenuOption, 8> options;
};

// clang-format off
constexpr NumberedMenu PortMenu{
    // label   column  mask  count  options
    "Port  ",  6,      0x00, 8,     {{{"LPT1:", 0}, {"LPT2:", 1}, {"LPT3:", 2}, {"LPT4:", 3},
                                      {"COM1:", 4}, {"COM2:", 5}, {"COM3:", 6}, {"COM4:", 7}}}};

// The serial menus in the order they are asked; each answer sets the menu's bits of the
// SerialSettings byte. Word length sets bits 1-0 to 10 or 11; XON/XOFF then sets or clears bit 1.
constexpr std::array<NumberedMenu, 5> SerialMenus{{
    // label             column  mask  count  options
    {"Baud Rate:  ",     12,     0xE0, 8,     {{{"110", 0x00}, {"150", 0x20}, {"300", 0x40}, {"600", 0x60},
                                                {"1200", 0x80}, {"2400", 0xA0}, {"4800", 0xC0}, {"9600", 0xE0}}}},
    {"Parity:  ",        9,      0x18, 3,     {{{"None", 0x00}, {"Odd", 0x08}, {"Even", 0x18}}}},
    {"Stop Bits:  ",     12,     0x04, 2,     {{{"1 Bit", 0x00}, {"2 Bits", 0x04}}}},
    {"Word Length:  ",   14,     0x03, 2,     {{{"7 Bits", 0x02}, {"8 Bits", 0x03}}}},
    {"XON/XOFF:  ",      11,     0x02, 2,     {{{"Yes", 0x02}, {"No", 0x00}}}},
}};
// clang-format on
static_assert(SerialMenus.size() == 5);

constexpr bool numbers_follow_labels() {
    for (const NumberedMenu& menu : SerialMenus) {
        if (std::string_view(menu.label).size() != menu.column) return false;
    }
    return std::string_view(PortMenu.label).size() == PortMenu.column;
}
static_assert(numbers_follow_labels());

// Each answer sets only its own menu's bits of the SerialSettings byte.
constexpr bool options_within_masks() {
    for (const NumberedMenu& menu : SerialMenus) {
        for (uint8_t i = 0; i < menu.count; ++i) {
            if ((menu.options[i].value & ~menu.mask) != 0) return false;
        }
    }
    return true;
}
static_assert(options_within_masks());

// The port menu lists the ports under their display names.
constexpr bool port_menu_uses_port_names() {
    for (uint8_t i = 0; i < PortMenu.count; ++i) {
        if (std::string_view(PortMenu.options[i].text) != PortNames[i] || PortMenu.options[i].value != i) return false;
    }
    return PortMenu.count == PortNames.size();
}
static_assert(port_menu_uses_port_names());

void draw_number(Screen& screen, uint8_t number) {
    screen.draw_byte(script::BoldOn);
    screen.write_number(number);
}

void draw_menu(Screen& screen, const char* title, const NumberedMenu& menu) {
    screen.draw_script(title);
    for (uint8_t i = 0; i < menu.count; ++i) {
        const uint8_t row = FirstOptionRow + i;
        if (i == 0) {
            screen.set_cursor(0, row);
            screen.draw_byte(script::BoldOn);
            screen.draw_script(menu.label);
        } else {
            screen.set_cursor(menu.column, row);
        }
        draw_number(screen, i + 1);
        screen.draw_script("  \x1C");
        screen.draw_script(menu.options[i].text);
    }
}

void draw_category_menu(Screen& screen) {
    screen.draw_script(CategoryTitle);
    for (uint8_t i = 0; i < PrinterCategories.size(); ++i) {
        screen.set_cursor(0, FirstOptionRow + i);
        screen.draw_script("  ");
        draw_number(screen, i + 1);
        screen.draw_script("\x1C  ");
        screen.draw_script(PrinterCategories[i].name);
    }
}

}  // namespace

SetupMenus::SetupMenus(Screen& screen, FieldEditor& editor, Ports& ports, Settings& settings, SharedState& state)
    : screen_(screen), editor_(editor), ports_(ports), settings_(settings), current_(state.current_settings) {}

std::optional<uint16_t> SetupMenus::read_number(uint8_t column) {
    field_[0] = 0;
    const FieldResult result = editor_.edit(field_.data(), field_.size(), column, PromptRow);
    if (!result.answered()) return std::nullopt;
    const ParsedNumber number = parse_number(field_.data());
    if (!number.ok) return std::nullopt;
    return number.value;
}

std::optional<uint16_t> SetupMenus::ask_number() {
    screen_.draw_script(SelectionPrompt);
    return read_number(SelectionColumn);
}

std::optional<const PrinterCategory*> SetupMenus::choose_category() {
    draw_category_menu(screen_);
    // The prompt is drawn once; a number out of range opens the field again.
    screen_.draw_script(SelectionPrompt);
    for (;;) {
        const std::optional<uint16_t> answer = read_number(SelectionColumn);
        if (!answer) return std::nullopt;
        if (*answer >= 1 && *answer <= PrinterCategories.size()) return &PrinterCategories[*answer - 1];
    }
}

std::optional<uint8_t> SetupMenus::choose_mode(const PrinterCategory& category) {
    if (category.modes != ModesBoth) return category.modes;
    screen_.draw_script(ModePrompt);
    for (;;) {
        const std::optional<uint16_t> answer = read_number(ModeColumn);
        if (!answer) return std::nullopt;
        if (*answer == 1) return ModeLine;
        if (*answer == 2) return ModeCharacter;
    }
}

std::optional<uint8_t> SetupMenus::choose_port() {
    draw_menu(screen_, PortTitle, PortMenu);
    for (;;) {
        const std::optional<uint16_t> answer = ask_number();
        if (!answer) return std::nullopt;
        if (*answer >= 1 && *answer <= PortMenu.count) return PortMenu.options[*answer - 1].value;
    }
}

std::optional<uint8_t> SetupMenus::choose_serial() {
    uint8_t serial = 0;
    for (const NumberedMenu& menu : SerialMenus) {
        draw_menu(screen_, SerialTitle, menu);
        std::optional<uint16_t> answer;
        do {
            answer = ask_number();
            if (!answer) return std::nullopt;
        } while (*answer < 1 || *answer > menu.count);
        serial = static_cast<uint8_t>((serial & ~menu.mask) | menu.options[*answer - 1].value);
    }
    return serial;
}

bool SetupMenus::reopen_and_save(const CurrentSettings& next) {
    // The old port is closed while it is still current; then the new one is opened, even when
    // it is the same, so that a serial port is programmed again.
    (void)ports_.close_port();
    current_ = next;
    if (const Result opened = ports_.open_port(); opened.failed()) {
        report_error(screen_, opened.code());
        return false;
    }
    settings_.set_pending(category_index(next.category), next.mode, next.port, next.serial);
    if (settings_.write_settings().failed()) {
        report_message(screen_, SettingsNotWritten);
        return false;
    }
    return true;
}

void SetupMenus::restore(const CurrentSettings& saved) {
    (void)ports_.close_port();
    current_ = saved;
    if (const Result opened = ports_.open_port(); opened.failed()) report_error(screen_, opened.code());
}

bool SetupMenus::run_chain(CurrentSettings& next) {
    const std::optional<const PrinterCategory*> category = choose_category();
    if (!category) return false;
    next.category = *category;

    const std::optional<uint8_t> mode = choose_mode(**category);
    if (!mode) return false;
    next.mode = *mode;

    const std::optional<uint8_t> port = choose_port();
    if (!port) return false;
    // A parallel port keeps no serial settings.
    const std::optional<uint8_t> serial = is_serial_port(*port) ? choose_serial() : uint8_t{0};
    if (!serial) return false;
    next.port = *port;
    next.serial = *serial;
    return true;
}

void SetupMenus::run_setup_dialog(SettingsChange* change) {
    const CurrentSettings saved = current_;
    // The choices stay apart from the settings in force until the chain completes, so that
    // the typing engine can still finish its line on the old ones.
    CurrentSettings next = current_;
    if (run_chain(next)) {
        screen_.draw_byte(script::ClearScreen);
        if (change != nullptr) change->before_settings_change(next);
        if (!reopen_and_save(next)) restore(saved);
    }
    screen_.draw_byte(script::ClearScreen);
    draw_status_screen(screen_, current_, current_.mode);
}

}  // namespace ks
