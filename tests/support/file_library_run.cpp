/*
 * Runs a test body against a file library that is built inside the sim machine's run, so the
 * library and its screen and keyboard exist only until the body returns.
 */
#include "support/file_library_run.h"

#include <vector>

#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "support/locked_files.h"

namespace ks::test {

SimEnd with_file_library(SimMachine& sim, const std::function<void(FileLibrary&)>& body, const PathPrefixTable* table) {
    return sim.run([&](Machine& machine) {
        Screen screen(machine);
        Keyboard keyboard(machine);
        keyboard.keyboard_init();
        FileLibrary files(machine);
        files.attach_console(screen, keyboard);
        files.set_built_in_keys(TestKeys);
        // Selecting the drive that is already current leaves it current; the call is made for its
        // result.
        files.set_dos_facts(sim.version.major, machine.dos_select_drive(machine.dos_current_drive()));
        files.set_path_prefix_table(table);
        body(files);
    });
}

int free_dos_handles(HostDos& dos) {
    std::vector<uint16_t> taken;
    // Every successful open of NUL takes one handle, so the first failure means none is left;
    // closing them all restores the state found.
    for (DosResult r = dos.open("NUL", 0); r.ok(); r = dos.open("NUL", 0)) taken.push_back(r.value);
    for (uint16_t h : taken) (void)dos.close(h);
    return static_cast<int>(taken.size());
}

FileRecord file_record(const char* name, uint8_t mode, uint8_t access, uint8_t* buffer) {
    FileRecord record;
    record.name = name;
    record.mode = mode;
    record.access = access;
    record.buffer = buffer;
    return record;
}

}  // namespace ks::test
