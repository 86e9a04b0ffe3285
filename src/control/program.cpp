#include "control/program.h"

#include <algorithm>

#include "control/error_report.h"
#include "control/status_screen.h"
#include "screen/script_bytes.h"

namespace ks {

namespace {

// The title screen: a double-line box from column 28 to 52 on rows 2 to 9.
// clang-format off
constexpr char TitleScript[] =
    "\x0C\x15\x1C"  // clear screen; attribute OR 07h, bold off
    "\x10\x1C\x02\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"
    "\x10\x1C\x03\xBA\x10\x34\x03\xBA"
    "\x10\x1C\x04\xBA\x1D" "      Vellumcraft      " "\x1C\xBA"
    "\x10\x1C\x05\xBA\x1D" "       Keystrike       " "\x1C\xBA"
    "\x10\x1C\x06\xBA\x10\x34\x06\xBA"
    "\x10\x1C\x07\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9"
    "\x10\x1C\x08\xBA" "      Version 2.0      " "\xBA"
    "\x10\x1C\x09\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";
// clang-format on

// Clear screen, cursor to column 0 of row 24.
constexpr char ShutdownScript[] = "\x0C\x10\x00\x18\x0D";

}  // namespace

Program::Program(Machine& machine, const ProgramConfig& config)
    : machine_(machine),
      screen_(machine),
      keyboard_(machine),
      files_(machine),
      settings_(files_, state_.current_settings),
      printer_output_(screen_, keyboard_, ports_, state_.current_settings, frame_),
      ports_(machine, files_, state_.current_settings, printer_output_.staging.data()),
      field_editor_(screen_, keyboard_),
      setup_menus_(screen_, field_editor_, ports_, settings_, state_),
      typing_engine_(screen_, keyboard_, printer_output_, field_editor_, state_) {
    files_.attach_console(screen_, keyboard_);
    files_.set_built_in_keys(config.built_in_keys);
    files_.set_device_writer(&ports_);
    typing_engine_.set_setup_dialog(&setup_menus_);
}

void Program::record_dos_facts() {
    // Selecting the current drive again answers with the number of logical drives.
    dos_facts_.logical_drives = machine_.dos_select_drive(machine_.dos_current_drive());
    const DosVersion version = machine_.dos_version();
    dos_facts_.major = version.major;
    dos_facts_.minor = version.minor;
    files_.set_dos_facts(dos_facts_.major, dos_facts_.logical_drives);
    files_.set_path_prefix_table(&path_prefixes_);
}

void Program::show_title() {
    screen_.draw_script(TitleScript);
    screen_.pause_hundredths(100);
    screen_.draw_byte(script::ClearScreen);
}

// The current directory of the current drive becomes path prefix 2; when it cannot be had,
// the error is shown and the entry stays empty.
void Program::learn_startup_directory() {
    FullPath startup;
    PathPrefix& entry = path_prefixes_.at(PathPrefixTable::StartupDirectory);
    if (const Result found = files_.get_full_path("", startup); found.failed()) {
        entry.length = 0;
        (void)report_error(screen_, error_code::InvalidDrive);
        return;
    }
    std::copy(startup.text.begin(), startup.text.begin() + startup.length, entry.text.begin());
    entry.length = startup.length;
}

void Program::run_typing(uint8_t mode) {
    frame_.run([&] {
        state_.typing_state = typing_state_for(mode);
        draw_status_screen(screen_, state_.current_settings, mode);
        typing_engine_.typing_loop();
    });
    // The resume point, after the loop returned or the run was abandoned.
    state_.typing_state = TypingOff;
}

void Program::shutdown() {
    screen_.draw_script(ShutdownScript);
    keyboard_.keyboard_restore();
}

uint8_t Program::run() {
    uint8_t return_code = ReturnNormal;
    record_dos_facts();
    keyboard_.keyboard_init();
    show_title();
    learn_startup_directory();
    if (dos_facts_.major == 0) {
        screen_.draw_script(ShutdownScript);
        return_code = report_error(screen_, error_code::DosVersion) & 0xFF;
    } else {
        // Without a usable settings file the defaults apply, and nothing is shown.
        if (settings_.read_settings().failed()) state_.current_settings.apply_defaults();
        if (const Result opened = ports_.open_port(); opened.failed()) {
            // The code reported (36) is the process return code.
            return_code = report_error(screen_, opened.code()) & 0xFF;
        } else {
            run_typing(state_.current_settings.mode);
            (void)ports_.close_port();
        }
    }
    shutdown();
    return return_code;
}

uint8_t keystrike_main(Machine& machine) { return keystrike_main(machine, ProgramConfig{}); }

uint8_t keystrike_main(Machine& machine, const ProgramConfig& config) {
    Program program(machine, config);
    const uint8_t return_code = program.run();
    machine.dos_terminate(return_code);
    return return_code;
}

}  // namespace ks
