// How fast the typing loop takes keys: whole runs of the program on the sim machine that type
// a long line, insert into its middle (each key redraws row 1 from the cursor) and print it.
#include <benchmark/benchmark.h>

#include "control/program.h"
#include "machine/sim/sim_machine.h"

namespace {

constexpr uint16_t Enter = 0x1C0D;
constexpr uint16_t PgUp = 0x4900;
constexpr uint16_t Exit = 0x4100;

void BM_TypeEditAndPrintALine(benchmark::State& state) {
    constexpr int Typed = 150;
    constexpr int Inserted = 40;
    for (auto _ : state) {
        ks::SimMachine sim;
        sim.step_limit = ~0ull;
        for (int i = 0; i < Typed; ++i) sim.type_key(static_cast<uint16_t>(0x1E00 | ('a' + i % 26)));
        sim.type_key(PgUp);  // to column 0 of the window, in the middle of the line
        for (int i = 0; i < Inserted; ++i) sim.type_key(0x2D78);  // 'x'
        sim.type_key(Enter);
        sim.type_key(Exit);
        sim.run([](ks::Machine& machine) { ks::keystrike_main(machine); });
        benchmark::DoNotOptimize(sim.printers[0].received.size());
    }
    state.SetItemsProcessed(state.iterations() * (Typed + Inserted + 3));
}
BENCHMARK(BM_TypeEditAndPrintALine)->Unit(benchmark::kMillisecond);

}  // namespace
