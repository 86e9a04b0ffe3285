// The port at start-up and shutdown, as the whole program meets it.
#include <gtest/gtest.h>

#include "support/keys.h"
#include "support/scenario.h"

namespace ks::test {
namespace {

TEST(PortStartup, ParallelPortOpensWithoutSendingAnything) {
    Scenario s;  // no settings file: LPT1:
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    EXPECT_EQ(s.sim.return_code(), 0);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(s.printed(n).find('\0'), std::string::npos) << "LPT" << n + 1;
        EXPECT_TRUE(s.sim.serial[n].init_parameters.empty()) << "COM" << n + 1;
        EXPECT_EQ(s.printed(4 + n), "") << "COM" << n + 1;
    }
}

}  // namespace
}  // namespace ks::test
