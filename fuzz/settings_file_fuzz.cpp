// Start-up with a settings file of any contents and length, plain or locked (a header with the
// signature and a lock word of 1, 2 or 16 and more): the program reads it, asks for a password
// when the file wants one (the fuzz input's last byte is typed, then Enter), and runs on to the
// typing screen. Nothing may crash, and the status screen names a category of the table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "control/program.h"
#include "machine/sim/sim_machine.h"
#include "settings/categories.h"
#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ks;
    if (size > 1 << 20) return 0;
    SimMachine sim;
    sim.step_limit = 2'000'000;
    {
        std::ofstream out(sim.drive_c() + "/" + SettingsFileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const uint8_t typed = size > 0 ? data[size - 1] : 'A';
    sim.type_key(static_cast<uint16_t>(0x1E00 | (typed >= 0x20 && typed < 0x7F ? typed : 'A')));
    sim.type_key(0x1C0D);  // Enter
    std::string screen;
    sim.then([&](SimMachine& m) {
        for (int r = 0; r < SimMachine::Rows; ++r) screen += m.row_text(r);
    });
    sim.type_key(0x4B00);  // Left: nothing, in an empty line
    sim.then([&](SimMachine& m) {
        for (int r = 0; r < SimMachine::Rows; ++r) screen += m.row_text(r);
    });
    sim.type_key(0x4100);  // F7
    sim.run([](Machine& machine) { keystrike_main(machine); });
    if (screen.find("Selected Printer") != std::string::npos) {
        bool named = false;
        for (const PrinterCategory& c : PrinterCategories) named = named || screen.find(c.name) != std::string::npos;
        if (!named) {
            std::fprintf(stderr, "invariant broken: the status screen names no category\n");
            std::abort();
        }
    }
    return 0;
}
