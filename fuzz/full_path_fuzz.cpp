// File names of any bytes and length for the full-path operation, on the sim machine's drive C:
// with a few directories in it. The answer is a NUL-terminated text of at most 79 characters
// that agrees with its length, and the current directory is the one it was before. Each input
// is one run of the sim machine: its step count starts afresh, however many inputs came before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/file_library.h"
#include "machine/sim/sim_machine.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ks;
    if (size > 300) return 0;
    static SimMachine sim;
    static bool prepared = false;
    if (!prepared) {
        std::filesystem::create_directories(sim.drive_c() + "/LETTERS/OLD");
        std::filesystem::create_directories(sim.drive_c() + "/a.b");
        (void)sim.dos_change_directory("LETTERS");
        prepared = true;
    }
    // Every input is a run of its own, so each starts with the whole step limit.
    const SimEnd end = sim.run([&](Machine&) {
        FileLibrary files{sim};
        files.set_dos_facts(5, 3);
        std::string name(reinterpret_cast<const char*>(data), size);
        name = name.c_str();  // a NUL ends the name, as in DOS
        char before[64];
        char after[64];
        (void)sim.dos_get_current_directory(0, before);
        FullPath out{};
        const Result r = files.get_full_path(name.c_str(), out);
        (void)sim.dos_get_current_directory(0, after);
        if (std::strcmp(before, after) != 0) broken("the current directory changed");
        if (r.ok()) {
            const size_t length = std::strlen(out.text.data());
            if (length != out.length) broken("length differs from the text");
            if (length > 79) broken("longer than 79 characters");
        }
    });
    if (end != SimEnd::Returned) broken("the operation did not return");
    return 0;
}
