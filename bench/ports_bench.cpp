// How fast bytes reach the printer: one byte through the whole path (printer output, file
// library, port driver) to a ready printer, and the full wait of 5002 polls on a busy one.
#include <benchmark/benchmark.h>

#include "files/file_library.h"
#include "machine/sim/sim_machine.h"
#include "ports/ports.h"
#include "typing/printer_output.h"

namespace {

struct Path {
    ks::SimMachine sim;
    ks::Screen screen{sim};
    ks::Keyboard keyboard{sim};
    ks::FileLibrary files{sim};
    ks::CurrentSettings settings;
    ks::TypingFrame frame;
    ks::PrinterOutput output{screen, keyboard, ports, settings, frame};
    ks::Ports ports{sim, files, settings, output.staging.data()};

    Path() {
        files.set_device_writer(&ports);
        sim.step_limit = ~0ull;
    }
};

void BM_PutPrinterByte(benchmark::State& state) {
    Path path;
    path.sim.run([&](ks::Machine&) {
        for (auto _ : state) {
            path.output.put_printer_byte('a');
            if (path.sim.printers[0].received.size() > 4096) path.sim.printers[0].received.clear();
        }
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutPrinterByte);

void BM_GiveUpOnABusyPrinter(benchmark::State& state) {
    Path path;
    path.sim.printers[0].status = ks::printer_status::Selected;
    path.sim.run([&](ks::Machine&) {
        for (auto _ : state) {
            path.ports.printer_wait_count = 0;
            benchmark::DoNotOptimize(path.ports.write_to_printer(1).failed());
        }
    });
    state.SetItemsProcessed(state.iterations() * 5002);
}
BENCHMARK(BM_GiveUpOnABusyPrinter);

}  // namespace
