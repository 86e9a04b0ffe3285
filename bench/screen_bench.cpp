// How fast the screen interpreter draws: a full status-screen's worth of scripted text.
#include <benchmark/benchmark.h>

#include "machine/sim/sim_machine.h"
#include "screen/screen.h"

namespace {

void BM_DrawScript(benchmark::State& state) {
    ks::SimMachine sim;
    sim.step_limit = ~0ull;
    ks::Screen screen(sim);
    constexpr char Row[] =
        "\x10\x00\x0A"
        "Move\x10\x14\x0A"
        "Retrieve the Previous Line for Editing";
    sim.run([&](ks::Machine&) {
        for (auto _ : state) {
            screen.draw_script(Row);
            benchmark::DoNotOptimize(sim.cell(10, 20));
        }
    });
    state.SetItemsProcessed(state.iterations() * (sizeof Row - 7));
}
BENCHMARK(BM_DrawScript);

}  // namespace
