// Writing the terminal's mode strings: a signal that interrupts a blocked write does not cut
// the string short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "machine/posix/os/wait.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

std::atomic<int> interruptions{0};
extern "C" void count_interruption(int) { ++interruptions; }

TEST(WriteAll, GoesOnAfterASignalInterruptsABlockedWrite) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART, as the program's own handlers
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // The pipe full already, so that the write blocks before it has written anything and the
    // signal ends it with EINTR.
    const std::string filler(static_cast<size_t>(capacity), 'f');
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), capacity);
    const std::string bytes = filler + "\033[>4m\033[?1036;1039r";
    const pthread_t writer = pthread_self();
    const std::string writer_syscall = "/proc/self/task/" + std::to_string(gettid()) + "/syscall";
    std::string drained;
    std::thread reader([&] {
        // Once the writer is blocked in write on the full pipe, interrupt it; once the signal has
        // come, let the rest through.
        ks::test::poll_until([&] {
            std::ifstream in(writer_syscall);
            long number = -1;
            return in >> number && number == SYS_write;
        });
        pthread_kill(writer, SIGUSR2);
        ks::test::poll_until([] { return interruptions.load() >= 1; });
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        ks::test::poll_until(
            [&] {
                char buffer[4096];
                ssize_t n;
                while ((n = read(fds[0], buffer, sizeof buffer)) > 0) drained.append(buffer, static_cast<size_t>(n));
                return drained.size() >= filler.size() + bytes.size();
            },
            ks::test::Patience, std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(write_all(fds[1], bytes.data(), bytes.size()));
    reader.join();
    EXPECT_GE(interruptions.load(), 1);
    EXPECT_EQ(drained, filler + bytes);
    close(fds[0]);
    close(fds[1]);
    sigaction(SIGUSR2, &previous, nullptr);
}

}  // namespace
}  // namespace ks::posix::test
