// The figures of the benchmark table that come from the simulated PC, one "name value" a line,
// for tools/bench: the whole program over a long run of scripted keys (keys per second, and
// the cost of a key by the length of the line it lands in), and how many cells each screen
// of a session changes (the floor for what the terminal must be sent).
//
//   keystrike_bench_figures [KEYS]
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/program.h"
#include "machine/posix/terminal/cp437.h"
#include "machine/sim/sim_machine.h"

namespace {

constexpr uint16_t Enter = 0x1C0D;
constexpr uint16_t Exit = 0x4100;
constexpr uint16_t ShiftF1 = 0x5400;
constexpr uint16_t Left = 0x4B00;
constexpr uint16_t End = 0x4F00;
constexpr uint16_t Backspace = 0x0E08;
constexpr int LongestLine = 198;

// A key word without meaning: the program drops it. Typed first, it answers the keyboard probe
// at start-up, so that the actions after it run only once the typing screen waits for keys.
constexpr uint16_t Ignored = 0x0000;

uint16_t letter(int i) { return static_cast<uint16_t>(0x1E00 | ('a' + i % 26)); }
uint16_t digit(char d) { return static_cast<uint16_t>(0x0200 | d); }

using Clock = std::chrono::steady_clock;

// ---- keys per second ----

void keys_per_second(int keys) {
    ks::SimMachine sim;
    sim.step_limit = ~0ull;
    // Lines typed to their full length and printed; a timestamp before each key is read.
    std::vector<Clock::time_point> at;
    std::vector<int> column;
    at.reserve(static_cast<size_t>(keys) + 1);
    column.reserve(static_cast<size_t>(keys) + 1);
    int typed = 0;
    int length = 0;
    sim.type_key(Ignored);
    while (typed < keys) {
        const int n = length;
        sim.then([&at, &column, n](ks::SimMachine&) {
            at.push_back(Clock::now());
            column.push_back(n);
        });
        if (length == LongestLine) {
            sim.type_key(Enter);
            length = 0;
        } else {
            sim.type_key(letter(typed));
            ++length;
        }
        ++typed;
    }
    sim.then([&at, &column](ks::SimMachine&) {
        at.push_back(Clock::now());
        column.push_back(-1);
    });
    sim.type_key(Exit);
    sim.run([](ks::Machine& m) { ks::keystrike_main(m); });

    // Keys by the length of the line before them, printing (Enter) apart: the first screen's
    // width of the line, then three bands past it, where the line scrolls by ten items every
    // tenth key.
    constexpr std::array<int, 5> Bounds = {0, 78, 118, 158, LongestLine};
    constexpr int Bands = static_cast<int>(Bounds.size()) - 1;
    std::array<double, Bands> ns{};
    std::array<long, Bands> count{};
    double total_ns = 0;
    long total = 0;
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const double d = std::chrono::duration<double, std::nano>(at[i + 1] - at[i]).count();
        total_ns += d;
        ++total;
        if (column[i] < 0 || column[i] >= LongestLine) continue;  // the Enter that prints
        int band = 0;
        while (column[i] >= Bounds[band + 1]) ++band;
        ns[band] += d;
        ++count[band];
    }
    std::printf("sim_keys %ld\n", total);
    std::printf("sim_keys_per_second %.0f\n", total * 1e9 / total_ns);
    for (int b = 0; b < Bands; ++b) {
        std::printf("sim_ns_per_key_line_%d_%d %.0f\n", Bounds[b], Bounds[b + 1] - 1,
                    count[b] ? ns[b] / count[b] : 0.0);
    }
}

// ---- cells each screen changes ----

using Cells = std::array<ks::SimCell, ks::SimMachine::Columns * ks::SimMachine::Rows>;

Cells snapshot(const ks::SimMachine& sim) {
    Cells cells;
    for (int r = 0; r < ks::SimMachine::Rows; ++r) {
        for (int c = 0; c < ks::SimMachine::Columns; ++c) cells[r * ks::SimMachine::Columns + c] = sim.cell(r, c);
    }
    return cells;
}

int utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Cells that differ, and the UTF-8 bytes of their glyphs: what a terminal must be sent at
// the least, cursor motion and attributes aside.
struct Change {
    int cells = 0;
    int text_bytes = 0;
};

Change change(const Cells& before, const Cells& after) {
    Change d;
    for (size_t i = 0; i < after.size(); ++i) {
        if (before[i].character == after[i].character && before[i].attribute == after[i].attribute) continue;
        ++d.cells;
        d.text_bytes += utf8_length(ks::posix::cp437_glyph(after[i].character));
    }
    return d;
}

struct Step {
    const char* name;
    std::vector<uint16_t> keys;
};

// The session the terminal figures type, step by step: the cells each step changes.
void screen_cells() {
    // clang-format off
    std::vector<Step> steps = {
        {"type_end_of_line", {}},
        {"left_10", {}},
        {"type_mid_line", {}},
        {"end", {End}},
        {"backspace", {}},
        {"setup_round_trip", {ShiftF1, digit('1'), Enter, digit('1'), Enter}},
    };
    // clang-format on
    for (int i = 0; i < 40; ++i) steps[0].keys.push_back(letter(i));
    for (int i = 0; i < 10; ++i) steps[1].keys.push_back(Left);
    for (int i = 0; i < 10; ++i) steps[2].keys.push_back(letter(i));
    for (int i = 0; i < 10; ++i) steps[4].keys.push_back(Backspace);

    ks::SimMachine sim;
    sim.step_limit = ~0ull;
    const Cells blank = snapshot(sim);
    Cells title{};
    bool title_taken = false;
    sim.on_time_read = [&](ks::SimMachine& m) {
        if (!title_taken) title = snapshot(m);
        title_taken = true;
    };
    std::vector<Cells> after_key;
    sim.type_key(Ignored);
    sim.then([&](ks::SimMachine& m) { after_key.push_back(snapshot(m)); });
    for (const Step& step : steps) {
        for (uint16_t key : step.keys) {
            sim.type_key(key);
            sim.then([&](ks::SimMachine& m) { after_key.push_back(snapshot(m)); });
        }
    }
    sim.type_key(Exit);
    sim.run([](ks::Machine& m) { ks::keystrike_main(m); });

    const Change title_change = change(blank, title);
    const Change typing_change = change(title, after_key.at(0));
    std::printf("cells_title %d\ntext_bytes_title %d\n", title_change.cells, title_change.text_bytes);
    std::printf("cells_typing_screen %d\ntext_bytes_typing_screen %d\n", typing_change.cells, typing_change.text_bytes);
    size_t k = 0;
    for (const Step& step : steps) {
        Change total;
        for (size_t i = 0; i < step.keys.size(); ++i, ++k) {
            const Change d = change(after_key.at(k), after_key.at(k + 1));
            total.cells += d.cells;
            total.text_bytes += d.text_bytes;
        }
        std::printf("cells_%s %d\ntext_bytes_%s %d\nkeys_%s %zu\n", step.name, total.cells, step.name, total.text_bytes,
                    step.name, step.keys.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 100'000;
    screen_cells();
    keys_per_second(keys);
    return 0;
}
