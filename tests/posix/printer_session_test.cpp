// keystrike in tmux with real printers on the far end of its ports: a serial printer on a
// pseudo terminal (the test holds the master side and answers with XON and XOFF) and a
// network printer on loopback that closes its connection and takes the next one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "posix/read_available.h"
#include "posix/tmux_session.h"
#include "support/keys.h"
#include "support/poll_until.h"
#include "support/scenario.h"

namespace ks::posix::test {
namespace {

using ks::test::Scenario;
using ks::test::show;
namespace bios = ks::test::bios;

// The setup answers that choose COM1: at 9600 baud, no parity, 1 stop bit, 8 bits, XON/XOFF.
const char* const SetupCom1[] = {"1", "5", "8", "1", "1", "2", "1"};

TEST(SerialPrinter, XoffHoldsThePrinterUntilTheBusyPromptThenXonAndEnterPrintTheByteOnce) {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);

    // The same session on the simulated PC: the printer's answers come at the same points.
    Scenario sim;
    sim.press(bios::Setup, shift_flags::NumLock | shift_flags::LeftShift);
    for (const char* answer : SetupCom1) sim.type(answer).press(bios::Enter);
    sim.type("ab");
    sim.then([](SimMachine& m) { m.serial[0].incoming.push_back(0x13); });
    sim.press(bios::Enter);
    sim.then([](SimMachine& m) { m.serial[0].incoming.push_back(0x11); });
    sim.press(bios::Enter).press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);
    const std::string expected = sim.printed(4);

    TmuxSession::Options options;
    options.args = {"--com1", name};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.keys({"S-F1"});
    for (const char* answer : SetupCom1) {
        t.type(answer);
        t.keys({"Enter"});
    }
    ASSERT_TRUE(t.wait_for_text("COM1:")) << t.screen();
    std::string printed = read_available(master, std::chrono::milliseconds(2000));
    EXPECT_EQ(show(printed), show(std::string(1, '\0')));  // the probe byte of the new port

    t.type("ab");
    printed += read_available(master, std::chrono::milliseconds(2000));
    const size_t before_enter = printed.size();
    const char xoff = 0x13;
    ASSERT_EQ(::write(master, &xoff, 1), 1);
    const auto held = std::chrono::steady_clock::now();
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", std::chrono::milliseconds(20000))) << t.screen();
    // 5000 polls of about a millisecond each: seconds, not a spin.
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(3000));
    EXPECT_EQ(read_available(master, std::chrono::milliseconds(100)), "");  // nothing while held

    const char xon = 0x11;
    ASSERT_EQ(::write(master, &xon, 1), 1);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return s.find("*PRINTER BUSY*") == std::string::npos; }));
    printed += read_available(master, std::chrono::milliseconds(2000));
    EXPECT_GT(printed.size(), before_enter);
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    printed += read_available(master, std::chrono::milliseconds(200));
    EXPECT_EQ(show(printed), show(expected));
    ::close(master);
    ::close(slave);
}

// Whether the IPv4 connection from the local port has seen its peer close (CLOSE_WAIT in
// /proc/net/tcp, whose addresses and states are in hexadecimal).
bool close_wait(uint16_t local_port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the heading
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = local.find(':');
        if (colon == std::string::npos) continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == local_port && state == "08") return true;
    }
    return false;
}

TEST(NetworkPrinterSession, APrinterThatClosesTakesTheNextLineOnANewConnection) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    const auto accept_one = [&]() {
        pollfd p{listener, POLLIN, 0};
        return poll(&p, 1, static_cast<int>(ks::test::Patience.count())) > 0
                   ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)
                   : -1;
    };

    Scenario sim;
    sim.type("one").press(bios::Enter).type("two").press(bios::Enter).press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);

    TmuxSession::Options options;
    options.args = {"--lpt1", "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port))};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.type("one");
    t.keys({"Enter"});
    const int first = accept_one();
    ASSERT_GE(first, 0);
    std::string printed = read_available(first, std::chrono::milliseconds(2000));
    sockaddr_in program_end{};
    socklen_t program_end_size = sizeof program_end;
    ASSERT_EQ(getpeername(first, reinterpret_cast<sockaddr*>(&program_end), &program_end_size), 0);
    ::close(first);  // the printer hangs up after a line
    // The program's end has seen the hang-up before the next line is typed.
    EXPECT_TRUE(ks::test::poll_until([&] { return close_wait(ntohs(program_end.sin_port)); }));
    t.type("two");
    t.keys({"Enter"});
    const int second = accept_one();
    ASSERT_GE(second, 0);
    printed += read_available(second, std::chrono::milliseconds(2000));
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    printed += read_available(second, std::chrono::milliseconds(200));
    EXPECT_EQ(show(printed), show(sim.printed(0)));
    ::close(second);
    ::close(listener);
}

}  // namespace
}  // namespace ks::posix::test
