// Scenarios: the whole program run on the sim machine, keys in; screen, printer bytes and
// files out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/sim/sim_machine.h"

namespace ks::test {

class Scenario {
public:
    Scenario() = default;

    SimMachine sim;

    // Keys, in the order the user types them.
    Scenario& type(std::string_view text);  // printable ASCII, with the keys that type it
    Scenario& press(uint16_t key_word, uint8_t shift = shift_flags::NumLock);
    Scenario& then(std::function<void(SimMachine&)> action);
    // The typist waits until the program has asked for a key and found none: the keys after
    // it are pressed at whatever the program shows then (the busy prompt, say), not typed
    // ahead of it.
    Scenario& pause();

    // Runs the program from start-up until it ends or waits for a key the script lacks.
    SimEnd run();

    // A screen row as its 80 CP437 bytes, or without its trailing blanks.
    std::string row(int r) const { return sim.row_text(r); }
    std::string text(int r) const;
    uint8_t attr(int r, int c) const { return sim.cell(r, c).attribute; }
    uint8_t glyph(int r, int c) const { return sim.cell(r, c).character; }

    // The bytes a printer port took: port 0 to 3 are LPT1: to LPT4:, 4 to 7 COM1: to COM4:.
    std::string printed(int port) const;

    // A file of drive C:'s root, or nullopt when it does not exist.
    std::string path(std::string_view name) const;
    void write_file(std::string_view name, std::string_view bytes) const;
    std::optional<std::string> read_file(std::string_view name) const;
};

// A text without its trailing blanks; a screen row of the sim machine without them.
std::string trim_right(std::string text);
inline std::string row_trimmed(const SimMachine& sim, int row) { return trim_right(sim.row_text(row)); }

// Bytes written as a string, for comparing printer output: bytes("\x0D" "ab").
inline std::string bytes(std::string_view s) { return std::string(s); }

// A readable form of a byte string for failure messages: printable ASCII as it is, other bytes
// as <hh>.
std::string show(std::string_view bytes);

}  // namespace ks::test
