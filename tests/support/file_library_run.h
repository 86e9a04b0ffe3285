// The file library on a bare sim machine, set up as start-up sets it up, for the cases that a
// scenario cannot reach.
#pragma once

#include <functional>
#include <string>

#include "files/file_library.h"
#include "files/path_prefix_table.h"
#include "machine/sim/sim_machine.h"

namespace ks::test {

// Runs body with a library that has the sim's DOS facts, the test keys, a screen and a
// keyboard, and the given path table.
SimEnd with_file_library(SimMachine& sim, const std::function<void(FileLibrary&)>& body,
                         const PathPrefixTable* table = nullptr);

// How many DOS handles are free: a handle that a failed open left behind shows here.
int free_dos_handles(HostDos& dos);

// A record for a file name with a disposition, access and buffer.
FileRecord file_record(const char* name, uint8_t mode, uint8_t access = 0, uint8_t* buffer = nullptr);

}  // namespace ks::test
