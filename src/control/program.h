// The program object: owns every part's state, runs the main flow once.
#pragma once

#include <cstdint>

#include "control/program_config.h"
#include "control/settings.h"
#include "control/setup_menus.h"
#include "editor/field_editor.h"
#include "files/file_library.h"
#include "files/path_prefix_table.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "ports/ports.h"
#include "screen/screen.h"
#include "settings/current_settings.h"
#include "typing/printer_output.h"
#include "typing/typing_engine.h"
#include "typing/typing_frame.h"

namespace ks {

// What start-up learns of DOS for the file library.
struct DosFacts {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t logical_drives = 0;
};

inline constexpr uint8_t ReturnNormal = 0;
inline constexpr uint8_t ReturnDosVersion = 1;

class Program {
public:
    Program(Machine& machine, const ProgramConfig& config);

    // The main flow from start-up to shutdown; gives the process return code.
    uint8_t run();

    // One typing run in the given mode; returns when the typing loop returns or when the run
    // is abandoned through abort_typing_run.
    void run_typing(uint8_t mode);

private:
    void record_dos_facts();
    void show_title();
    void learn_startup_directory();
    void shutdown();

    Machine& machine_;
    SharedState state_;
    DosFacts dos_facts_;
    Screen screen_;
    Keyboard keyboard_;
    FileLibrary files_;
    PathPrefixTable path_prefixes_;
    Settings settings_;
    TypingFrame frame_;
    // The printer output owns the staging area that the port drivers read, so it comes first;
    // it only keeps its reference to ports_ until the typing run.
    PrinterOutput printer_output_;
    Ports ports_;
    FieldEditor field_editor_;
    SetupMenus setup_menus_;
    TypingEngine typing_engine_;
};

// The program's entry point on a machine: runs the main flow and ends the process through
// DOS with its return code, which it also gives back.
uint8_t keystrike_main(Machine& machine, const ProgramConfig& config);
// The same with the default configuration.
uint8_t keystrike_main(Machine& machine);

}  // namespace ks
