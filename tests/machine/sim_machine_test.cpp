// The sim machine's own bookkeeping, which the tests and fuzz targets lean on.
#include <gtest/gtest.h>

#include "machine/sim/sim_machine.h"

namespace ks {
namespace {

// The step limit stops a runaway run; each run has the whole of it, however many came before
// on the same machine (a fuzz target keeps one machine for millions of inputs).
TEST(SimMachine, EachRunHasTheWholeStepLimit) {
    SimMachine sim;
    sim.step_limit = 100;
    const auto calls = [](int count) {
        return [count](Machine& m) {
            for (int i = 0; i < count; ++i) (void)m.dos_current_drive();
        };
    };
    EXPECT_EQ(sim.run(calls(80)), SimEnd::Returned);
    EXPECT_EQ(sim.run(calls(80)), SimEnd::Returned);
    EXPECT_EQ(sim.run(calls(101)), SimEnd::Runaway);
}

}  // namespace
}  // namespace ks
