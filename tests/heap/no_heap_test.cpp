// Nothing in the process takes memory from the heap once the program has started: a whole
// session on the posix machine (typing and editing, a paste larger than the key ring, setup
// round trips that write the settings file, a busy printer and its prompt) runs with the
// global operator new counting. It is an executable of its own, since a replaced operator new
// would count in every test.
//
// The program runs in a thread of its own on a pseudo terminal that stands in for standard
// input and output; the test's thread types into the terminal and reads what is drawn.
#include <gtest/gtest.h>

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "control/program.h"
#include "control/program_config.h"
#include "machine/posix/ports/file_channel.h"
#include "machine/posix/posix_machine.h"
#include "machine/posix/terminal/terminal.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ks::posix::test {
namespace {

using namespace std::chrono_literals;

// What the program has drawn so far, kept in a buffer that never grows.
class Screen {
public:
    explicit Screen(int master) : master_(master) {}

    // Reads what has arrived, waiting up to `wait` for the first byte.
    bool pump(std::chrono::milliseconds wait) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        if (size_ > data_.size() - 4096) {  // keep the newest half
            std::memmove(data_.data(), data_.data() + size_ / 2, size_ - size_ / 2);
            mark_ = mark_ > size_ / 2 ? mark_ - size_ / 2 : 0;
            size_ -= size_ / 2;
        }
        const ssize_t n = ::read(master_, data_.data() + size_, data_.size() - size_);
        if (n <= 0) return false;
        size_ += static_cast<size_t>(n);
        return true;
    }
    // Waits until the text has been drawn since the last mark; marks the place after it.
    bool wait_for(std::string_view text, std::chrono::milliseconds patience = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const std::string_view drawn(data_.data() + mark_, size_ - mark_);
            if (const size_t at = drawn.find(text); at != std::string_view::npos) {
                mark_ += at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump(50ms);
        }
    }
    // Reads until nothing has come for a while.
    void settle() {
        while (pump(150ms)) {
        }
        mark_ = size_;
    }
    void send(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

private:
    int master_;
    std::array<char, 1 << 20> data_{};
    size_t size_ = 0;
    size_t mark_ = 0;
};

// A terminal database string, copied so that using it later allocates nothing.
struct KeyString {
    std::array<char, 32> bytes{};
    std::string_view view() const { return bytes.data(); }
};
KeyString key_string(const char* capability) {
    KeyString k;
    const char* s = tigetstr(const_cast<char*>(capability));
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) std::strncpy(k.bytes.data(), s, k.bytes.size() - 1);
    return k;
}

// Where each step of the session left the count.
struct Step {
    const char* name;
    bool reached = false;
    long allocations = 0;
};

TEST(NoHeap, ALongSessionOnThePosixMachineTakesNothingFromTheHeapAfterStartUp) {
    char dir_template[] = "/tmp/keystrike-heap-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    ASSERT_EQ(mkfifo((dir + "/busy.prn").c_str(), 0600), 0);  // nobody reads it: a busy printer

    int master = -1;
    int slave = -1;
    const winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::fflush(stdout);
    const int saved_in = dup(0);
    const int saved_out = dup(1);
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);

    Channels channels;
    for (auto& c : channels) c = std::make_unique<AbsentChannel>();
    channels[0] = std::make_unique<FileChannel>(dir + "/lpt1.prn");
    channels[1] = std::make_unique<FileChannel>(dir + "/busy.prn");
    std::atomic<bool> opened{false};
    std::atomic<bool> ended{false};
    KeyString shift_f1;
    KeyString left;
    KeyString end;
    KeyString backspace;
    KeyString f7;
    std::thread program([&] {
        Terminal terminal;
        if (terminal.open()) {
            shift_f1 = key_string("kf13");
            left = key_string("kcub1");
            end = key_string("kend");
            backspace = key_string("kbs");
            f7 = key_string("kf7");
            opened = true;
            PosixMachine machine(terminal, std::move(channels), dir);
            ks::keystrike_main(machine, ProgramConfig{});
            counting = false;
            terminal.close();
        }
        ended = true;
    });

    auto screen = std::make_unique<Screen>(master);
    std::array<Step, 6> steps{
        {{"typing and editing"}, {"a paste"}, {"setup round trips"}, {"the busy prompt"}, {"Exit"}, {"the end"}}};
    const bool started = screen->wait_for("Pos") && opened;
    if (started) {
        screen->settle();
        counting = true;
        auto step_done = [&](int i) {
            steps[i].reached = true;
            steps[i].allocations = allocations;
        };

        for (int line = 0; line < 6; ++line) {
            screen->send("now is the time for all good men");
            screen->settle();
            for (int i = 0; i < 10; ++i) screen->send(left.view());
            screen->send("xyz");
            screen->send(end.view());
            for (int i = 0; i < 4; ++i) screen->send(backspace.view());
            screen->send("\r");
            screen->settle();
        }
        step_done(0);

        std::string_view paste = "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz";
        screen->send(paste);
        screen->send("\r");
        screen->settle();
        step_done(1);

        bool dialogs = true;
        for (int round = 0; round < 3; ++round) {
            screen->send(shift_f1.view());
            dialogs = dialogs && screen->wait_for("Select Printer Category");
            screen->settle();
            screen->send("1\r");
            dialogs = dialogs && screen->wait_for("Printer Port Selection");
            screen->settle();
            screen->send(round == 2 ? "2\r" : "1\r");  // the last one chooses LPT2, the busy printer
            dialogs = dialogs && screen->wait_for("Pos");
            screen->settle();
        }
        if (dialogs) step_done(2);

        screen->send("a\r");
        const bool busy = screen->wait_for("*PRINTER BUSY*", 30s);
        screen->settle();
        if (busy) {
            screen->send("\r");  // once more, and the printer is still busy
            screen->settle();
            step_done(3);
        }
        screen->send(f7.view());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!ended && std::chrono::steady_clock::now() < deadline) screen->pump(20ms);
        if (ended) step_done(4);
    }
    if (!ended) {
        // A stuck program: the terminal goes away, which ends it.
        ::close(master);
        master = -1;
    }
    program.join();
    counting = false;
    steps[5].reached = true;
    steps[5].allocations = allocations;

    dup2(saved_in, 0);
    dup2(saved_out, 1);
    ::close(saved_in);
    ::close(saved_out);
    ::close(slave);
    if (master >= 0) ::close(master);
    std::system(("rm -rf '" + dir + "'").c_str());

    ASSERT_TRUE(started) << "the typing screen never came";
    long before = 0;
    for (const Step& step : steps) {
        EXPECT_TRUE(step.reached) << step.name << " was not reached";
        EXPECT_EQ(step.allocations - before, 0) << "allocations during " << step.name;
        before = step.allocations;
    }
}

}  // namespace
}  // namespace ks::posix::test
