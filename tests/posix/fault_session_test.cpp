// Faults of real parts, through the keystrike binary in tmux: a serial line that hangs up and
// comes back, network printers that refuse, stop reading or close, XOFF that never lifts, a
// printer file and a settings file on a full or read-only file system, and signals in the
// middle of a wait, a dialog and the title. Each checks that nothing crashed, that the printer
// got every byte once and in order, that the terminal was put back and the exit status.
//
// The file-system cases mount a small tmpfs, which needs root: without it they are skipped
// (and fail in CI, which runs as root).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "control/program.h"
#include "machine/posix/os/signals.h"
#include "machine/posix/ports/parallel_channel.h"
#include "machine/posix/posix_machine.h"
#include "machine/posix/terminal/terminal.h"
#include "posix/read_available.h"
#include "posix/tmux_session.h"
#include "support/keys.h"
#include "support/poll_until.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::posix::test {
namespace {

using ks::test::Scenario;
using ks::test::show;
namespace bios = ks::test::bios;
using namespace std::chrono_literals;

const std::string Busy = "*PRINTER BUSY*";
// The busy prompt comes after some 5000 waits of a millisecond: seconds, more on a loaded machine.
constexpr std::chrono::milliseconds BusyPatience{60000};

bool prompt_gone(TmuxSession& t) {
    return t.wait_for([](const std::string& s) { return s.find(Busy) == std::string::npos; });
}

void expect_restored(TmuxSession& t) {
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_EQ(t.pane("#{keypad_flag}"), "0");
}

// A pseudo terminal as a serial printer, in raw mode.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string name;
    Pty() {
        char n[128] = {};
        if (openpty(&master, &slave, n, nullptr, nullptr) != 0) return;
        name = n;
        // Not inherited by tmux and the program: the far end must close when the test closes it.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        termios raw{};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
    }
    ~Pty() { close_all(); }
    void close_all() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }
};

// The setup answers that choose COM1: at 9600 baud, no parity, 1 stop bit, 8 bits, XON/XOFF.
const char* const SetupCom1[] = {"1", "5", "8", "1", "1", "2", "1"};

void setup_com1(TmuxSession& t) {
    t.keys({"S-F1"});
    for (const char* answer : SetupCom1) {
        t.type(answer);
        t.keys({"Enter"});
    }
}

void setup_com1(Scenario& s) {
    s.press(bios::Setup, shift_flags::NumLock | shift_flags::LeftShift);
    for (const char* answer : SetupCom1) s.type(answer).press(bios::Enter);
}

// ---- Serial lines ----

// The far end of the line goes away in the middle of a line (the pty's master closed), and a
// new one appears under the same name: the busy prompt, then Enter sends the waiting byte on
// the new line, once, and the keys typed meanwhile follow it.
TEST(SerialFault, ALineThatHangsUpMidLineAndComesBackGetsTheRestOnce) {
    TempDir links;
    const std::string link = links.file("com1");
    auto first = std::make_unique<Pty>();
    ASSERT_FALSE(first->name.empty());
    ASSERT_EQ(symlink(first->name.c_str(), link.c_str()), 0);

    Scenario sim;
    setup_com1(sim);
    sim.type("abcdef").press(bios::Enter).press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);

    TmuxSession::Options options;
    options.args = {"--com1", link};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    setup_com1(t);
    ASSERT_TRUE(t.wait_for_text("COM1:")) << t.screen();
    t.type("abc");
    ASSERT_TRUE(t.wait_for_text("Pos 4")) << t.screen();
    std::string printed = read_available(first->master, 2000ms);
    // Hung up, and the name gone, as udev removes an unplugged adapter's link (the number of
    // the pty may soon belong to another one).
    ASSERT_EQ(unlink(link.c_str()), 0);
    ::close(first->master);
    first->master = -1;
    ::close(first->slave);
    first->slave = -1;
    t.type("def");
    ASSERT_TRUE(t.wait_for_text(Busy, BusyPatience)) << t.screen();

    Pty second;
    ASSERT_FALSE(second.name.empty());
    ASSERT_EQ(symlink(second.name.c_str(), link.c_str()), 0);
    t.keys({"Enter"});
    ASSERT_TRUE(prompt_gone(t)) << t.screen();
    // The keys typed while the line was down waited for the prompt's Enter: the rest of the
    // line needs no typing again.
    ASSERT_TRUE(t.wait_for_text("Pos 7")) << t.screen();  // the blanks for d, e and f went out
    EXPECT_EQ(t.row(1), "abcdef");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text("abcdef")) << t.screen();  // now the previous line
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    printed += read_available(second.master, 2000ms);
    EXPECT_EQ(show(printed), show(sim.printed(4)));
    expect_restored(t);
}

// The printer sends XOFF and never XON: the busy prompt, and Exit ends the run at once, with
// nothing more sent.
TEST(SerialFault, XoffThatNeverLiftsIsLeftWithExit) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    Scenario sim;
    setup_com1(sim);
    sim.type("ab");
    sim.then([](SimMachine& m) { m.serial[0].incoming.push_back(0x13); });
    sim.press(bios::Enter).pause().press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);

    TmuxSession::Options options;
    options.args = {"--com1", pty.name};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    setup_com1(t);
    ASSERT_TRUE(t.wait_for_text("COM1:")) << t.screen();
    t.type("ab");
    ASSERT_TRUE(t.wait_for_text("Pos 3")) << t.screen();
    std::string printed = read_available(pty.master, 1000ms);
    const char xoff = 0x13;
    ASSERT_EQ(::write(pty.master, &xoff, 1), 1);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text(Busy, BusyPatience)) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    printed += read_available(pty.master, 500ms);
    EXPECT_EQ(show(printed), show(sim.printed(4)));
    expect_restored(t);
}

// A line typed while the printer holds the line with XOFF, before the busy prompt is shown,
// waits for the prompt's Enter (it does not answer the prompt), and then goes out whole, in
// order, after the waiting byte.
TEST(SerialFault, KeysTypedBeforeTheBusyPromptArePrintedAfterEnter) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    Scenario sim;
    setup_com1(sim);
    sim.type("Held by XOFF.").press(bios::Enter).press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);

    TmuxSession::Options options;
    options.args = {"--com1", pty.name};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    setup_com1(t);
    ASSERT_TRUE(t.wait_for_text("COM1:")) << t.screen();
    std::string printed = read_available(pty.master, 1000ms);
    const char xoff = 0x13;
    ASSERT_EQ(::write(pty.master, &xoff, 1), 1);
    t.type("Held by XOFF.");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text(Busy, 20000ms)) << t.screen();
    // Had a key typed before the prompt answered it, the prompt would go at once.
    EXPECT_FALSE(t.wait_for([](const std::string& s) { return s.find(Busy) == std::string::npos; }, 1000ms))
        << "a key typed before the prompt answered it";
    const char xon = 0x11;
    ASSERT_EQ(::write(pty.master, &xon, 1), 1);
    t.keys({"Enter"});
    ASSERT_TRUE(prompt_gone(t)) << t.screen();
    ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.row(0) == "Held by XOFF."; })) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    printed += read_available(pty.master, 1000ms);
    EXPECT_EQ(show(printed), show(sim.printed(4)));
    expect_restored(t);
}

// F7 pressed while an Enter at the busy prompt is being retried (the printer still holds the
// line) ends the run when the prompt comes back, without a second F7.
TEST(SerialFault, F7DuringTheRetryEndsTheRun) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    TmuxSession::Options options;
    options.args = {"--com1", pty.name};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    setup_com1(t);
    ASSERT_TRUE(t.wait_for_text("COM1:")) << t.screen();
    (void)read_available(pty.master, 1000ms);
    const char xoff = 0x13;
    ASSERT_EQ(::write(pty.master, &xoff, 1), 1);
    t.type("a");
    ASSERT_TRUE(t.wait_for_text(Busy, 20000ms)) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(prompt_gone(t)) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(20000ms), 0) << t.screen();
    EXPECT_EQ(show(read_available(pty.master, 500ms)), show(""));
    expect_restored(t);
}

// ---- Network printers ----

struct Listener {
    int fd = -1;
    sockaddr_in address{};
    explicit Listener(int receive_buffer = 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    bool listen_on(uint16_t port = 0) {
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        address.sin_port = htons(port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        return ::listen(fd, 4) == 0;
    }
    int accept_one(int patience_ms = 5000) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, patience_ms) > 0 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
    std::string target() const { return "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)); }
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

// Nothing listens at first: the busy prompt; then the printer is started and Enter sends the
// waiting carriage return and everything after it, once.
TEST(NetworkFault, APrinterThatRefusesThenIsStartedThenEnterPrintsOnce) {
    uint16_t port = 0;
    {
        Listener probe;
        ASSERT_TRUE(probe.listen_on());
        port = ntohs(probe.address.sin_port);
    }  // closed: connections to the port are refused now
    Scenario sim;
    sim.type("hello").press(bios::Enter).press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);

    TmuxSession::Options options;
    options.args = {"--lpt1", "tcp:127.0.0.1:" + std::to_string(port)};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text(Busy, BusyPatience)) << t.screen();  // the run's first carriage return
    Listener printer;
    ASSERT_TRUE(printer.listen_on(port));
    t.keys({"Enter"});
    const int connection = printer.accept_one();
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(prompt_gone(t)) << t.screen();
    t.type("hello");
    ASSERT_TRUE(t.wait_for_text("Pos 6")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(show(read_available(connection, 2000ms)), show(sim.printed(0)));
    ::close(connection);
    expect_restored(t);
}

// A printer that takes the connection and then stops reading, with a small receive window:
// the window fills, the busy prompt comes; the printer reads again and Enter goes on. Every
// line arrives as the screen showed it before its Enter, each byte once.
TEST(NetworkFault, APrinterThatStopsReadingLosesAndDoublesNothing) {
    Listener printer(2048);
    ASSERT_TRUE(printer.listen_on());
    TmuxSession::Options options;
    options.args = {"--lpt1", printer.target()};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    const int connection = printer.accept_one();
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();

    std::string expected = "\r";  // the run's first carriage return
    std::string printed;
    bool reading = false;  // the printer reads only after the first prompt
    int prompts = 0;
    // Waits until done, answering a busy prompt on the way with Enter. Keys typed while the
    // prompt stood wait and act after its Enter, so done comes in the end either way.
    const auto settle = [&](const std::function<bool(const std::string&)>& done) {
        for (;;) {
            const bool ok = t.wait_for(
                [&](const std::string& s) {
                    if (reading) printed += read_available(connection, 0ms);
                    return done(s) || s.find(Busy) != std::string::npos;
                },
                BusyPatience);
            if (!ok) return false;
            if (t.screen().find(Busy) == std::string::npos) return true;
            ++prompts;
            reading = true;
            printed += read_available(connection, 500ms);
            t.keys({"Enter"});
            if (!prompt_gone(t)) return false;
        }
    };
    // Lines that fit the window of row 1, until the printer has held things up once and a few
    // lines have followed.
    int after_prompt = 0;
    for (int line = 0; line < 120 && after_prompt < 3; ++line) {
        if (prompts > 0) ++after_prompt;
        const std::string text(75, static_cast<char>('a' + line % 26));
        t.type(text);
        ASSERT_TRUE(settle([&](const std::string&) { return t.row(1).size() == text.size(); })) << t.screen();
        const std::string shown = t.row(1);
        t.keys({"Enter"});
        ASSERT_TRUE(settle([&](const std::string&) { return t.row(1).empty() && t.row(0) == shown; })) << t.screen();
        expected += std::string(shown.size(), ' ') + "\r" + shown + "\r\n\r";
    }
    EXPECT_GE(prompts, 1) << "the window never filled";
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    printed += read_available(connection, 2000ms);
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_TRUE(printed == expected) << "the printer's bytes differ from the lines shown";
    ::close(connection);
    expect_restored(t);
}

// A printer that reads 25 bytes of a line and closes the connection with the rest unread (it
// resets): the busy prompt, not a silent new connection; Enter goes on over a new one, and
// after the run stderr names the port and how many bytes may not have been printed.
TEST(NetworkFault, APrinterThatClosesWithBytesInFlightGivesTheBusyPromptAndANote) {
    Listener printer;
    ASSERT_TRUE(printer.listen_on());
    TmuxSession::Options options;
    options.args = {"--lpt1", printer.target()};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    const int first = printer.accept_one();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    const std::string text(40, 'x');
    t.type(text);
    ASSERT_TRUE(t.wait_for_text("Pos 41")) << t.screen();  // the run's return and 40 blanks went out
    // All 41 have arrived; the printer reads 25 and closes, the other 16 unread, which resets
    // the connection.
    int waiting = 0;
    ASSERT_TRUE(ks::test::poll_until([&] { return ioctl(first, FIONREAD, &waiting) == 0 && waiting >= 41; }))
        << waiting;
    ASSERT_EQ(waiting, 41);
    char taken[25];
    ASSERT_EQ(::recv(first, taken, sizeof taken, MSG_WAITALL), 25);
    const size_t lost = 41 - 25;
    ::close(first);
    t.type("y");
    ASSERT_TRUE(t.wait_for_text(Busy, 20000ms)) << t.screen();
    t.keys({"Enter"});
    const int second = printer.accept_one();
    ASSERT_GE(second, 0);
    ASSERT_TRUE(prompt_gone(t)) << t.screen();
    ASSERT_TRUE(t.wait_for_text("Pos 42")) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(show(read_available(second, 1000ms)), show(" "));  // the waiting blank, once
    ::close(second);
    const std::string note = t.work().read(".stderr");
    const std::string start =
        "keystrike: LPT1: (" + printer.target() + ") closed the connection with bytes in flight: up to ";
    ASSERT_EQ(note.rfind(start, 0), 0u) << note;
    const unsigned long n = std::stoul(note.substr(start.size()));
    EXPECT_GE(n, lost) << note;
    EXPECT_NE(note.find(" bytes may not have been printed\n"), std::string::npos) << note;
    expect_restored(t);
}

// ---- File systems ----

// A small tmpfs, mounted for the test and unmounted after it.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& size) {
        dir_ = holder_.file("disk");
        std::filesystem::create_directory(dir_);
        if (geteuid() != 0) {
            why_ = "mounting a small file system needs root";
            return;
        }
        const std::string options = "size=" + size;
        if (mount("keystrike-test", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    // Fills the file system up with a file of its own.
    void fill() const {
        const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const std::string one(1, 'f');
        while (::write(fd, one.data(), 1) > 0) {
        }
        ::close(fd);
    }
    void free_space() const { std::filesystem::remove(file("filler")); }
    bool read_only() const { return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    TempDir holder_;
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

#define REQUIRE_FILE_SYSTEM(fs)                                     \
    do {                                                            \
        if (!(fs).ok()) {                                           \
            if (std::getenv("CI") != nullptr) FAIL() << (fs).why(); \
            GTEST_SKIP() << (fs).why();                             \
        }                                                           \
    } while (false)

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The printer file's disk is full: the busy prompt; space is freed and Enter goes on, and the
// file holds every byte once.
TEST(FileSystemFault, APrinterFileOnAFullDiskThenSpaceFreedAndEnter) {
    SmallFileSystem fs("64k");
    REQUIRE_FILE_SYSTEM(fs);
    Scenario sim;
    sim.type("hello").press(bios::Enter).press(bios::Exit);
    ASSERT_EQ(sim.run(), SimEnd::Terminated);

    fs.fill();
    TmuxSession::Options options;
    options.args = {"--lpt1", "file:" + fs.file("out.prn")};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text(Busy, BusyPatience)) << t.screen();
    fs.free_space();
    t.keys({"Enter"});
    ASSERT_TRUE(prompt_gone(t)) << t.screen();
    t.type("hello");
    ASSERT_TRUE(t.wait_for_text("Pos 6")) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(show(read_whole(fs.file("out.prn"))), show(sim.printed(0)));
    expect_restored(t);
}

// The settings file cannot be made on a full disk: the dialog puts the old settings back
// without a word, and the run goes on with them.
TEST(FileSystemFault, SettingsOnAFullDiskKeepTheOldSettings) {
    SmallFileSystem fs("64k");
    REQUIRE_FILE_SYSTEM(fs);
    fs.fill();
    TmuxSession::Options options;
    options.directory = fs.dir();
    options.args = {"--lpt1", "file:/dev/null"};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.keys({"S-F1"});
    for (const char* answer : {"5", "2", "2"}) {  // Epson/IBM, character mode, LPT2:
        t.type(answer);
        t.keys({"Enter"});
    }
    ASSERT_TRUE(t.wait_for_text("Line Keystrike Printing")) << t.screen();
    EXPECT_NE(t.screen().find("Dos Text Printer"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("ERROR"), std::string::npos) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_LT(read_whole(fs.file("ks{ks}.set")).size(), 20u);  // nothing that a start would read
    expect_restored(t);
}

// In a directory that cannot be written, the old settings file stays as it was.
TEST(FileSystemFault, SettingsInAReadOnlyDirectoryStayAsTheyWere) {
    SmallFileSystem fs("64k");
    REQUIRE_FILE_SYSTEM(fs);
    const std::string old = ks::test::settings_bytes(1, 2, 0, 0);  // Standard Printer, line mode
    {
        std::ofstream out(fs.file("ks{ks}.set"), std::ios::binary);
        out << old;
    }
    ASSERT_TRUE(fs.read_only());
    TmuxSession::Options options;
    options.directory = fs.dir();
    options.args = {"--lpt1", "file:/dev/null"};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Standard Printer")) << t.screen();
    t.keys({"S-F1"});
    for (const char* answer : {"5", "2", "2"}) {
        t.type(answer);
        t.keys({"Enter"});
    }
    ASSERT_TRUE(t.wait_for_text("Line Keystrike Printing")) << t.screen();
    EXPECT_NE(t.screen().find("Standard Printer"), std::string::npos) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(show(read_whole(fs.file("ks{ks}.set"))), show(old));
    expect_restored(t);
}

// ---- Printer devices ----

// The whole program on the terminal machine in a child process, on a pseudo terminal, with
// LPT1: wired to a printer device file (the USB printer driver's path) that is a named pipe
// whose reader has stopped reading: the pipe refuses bytes as a busy printer does.
TEST(DeviceFault, ADevicePrinterThatRefusesGivesTheBusyPromptThenEnterAndF7Work) {
    TempDir dir;
    const std::string fifo = dir.file("lp0");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler_fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler_fd, 0);
    std::string filler;
    for (;;) {  // the reader is not reading: fill the pipe
        const std::string block(512, 'f');
        const ssize_t n = ::write(filler_fd, block.data(), block.size());
        if (n <= 0) break;
        filler.append(block, 0, static_cast<size_t>(n));
    }
    ::close(filler_fd);

    int master = -1;
    int slave = -1;
    const winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        install_signal_handlers();
        Terminal terminal;
        if (!terminal.open()) _exit(99);
        Channels channels;
        for (auto& c : channels) c = std::make_unique<AbsentChannel>();
        channels[0] = std::make_unique<ParallelChannel>(open_lp_device(fifo), ParallelChannel::Driver::Usb);
        int rc = 0;
        {
            PosixMachine machine(terminal, std::move(channels), dir.path());
            rc = keystrike_main(machine);
            terminal.close();
        }
        _exit(rc);
    }
    ::close(slave);
    std::string shown;
    const auto wait_for_output = [&](const std::string& text) {
        return ks::test::poll_until([&] {
            shown += read_available(master, 50ms);
            return shown.find(text) != std::string::npos;
        });
    };
    // The run's first carriage return waits for the printer, then the prompt.
    ASSERT_TRUE(wait_for_output(Busy));
    shown.clear();
    std::string printed;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) printed.append(buffer, static_cast<size_t>(n));
    ASSERT_EQ(::write(master, "\r", 1), 1);  // Enter: the printer reads again
    ASSERT_TRUE(wait_for_output("Pos"));
    ASSERT_EQ(::write(master, "\033[18~", 5), 5);  // F7
    int status = -1;
    const bool ended = ks::test::poll_until([&] {
        (void)read_available(master, 50ms);
        return waitpid(child, &status, WNOHANG) != 0;
    });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) printed.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(show(printed), show(filler + "\r"));  // the carriage return, once
    ::close(reader);
    ::close(master);
}

// ---- Signals in the middle of things ----

struct SignalMoment {
    const char* name;
    int signal_number;
    int moment;  // 0 the title, 1 the setup dialog, 2 a busy wait, 3 the busy prompt
};

void PrintTo(const SignalMoment& m, std::ostream* out) { *out << m.name; }

class SignalDuring : public ::testing::TestWithParam<SignalMoment> {};

TEST_P(SignalDuring, RestoresTheTerminalAndEndsBy128PlusTheSignal) {
    const SignalMoment& m = GetParam();
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    TmuxSession::Options options;
    options.args = {"--com1", pty.name};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    if (m.moment == 0) {
        ASSERT_TRUE(t.wait_for_text("Keystrike")) << t.screen();
    } else {
        ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
        if (m.moment == 1) {
            t.keys({"S-F1"});
            ASSERT_TRUE(t.wait_for_text("Select Printer Category")) << t.screen();
        } else {
            setup_com1(t);
            ASSERT_TRUE(t.wait_for_text("COM1:")) << t.screen();
            (void)read_available(pty.master, 500ms);
            const char xoff = 0x13;
            ASSERT_EQ(::write(pty.master, &xoff, 1), 1);
            t.type("a");
            // The line shows the a: the program waits to move the head (the busy wait).
            if (m.moment == 2) ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.row(1) == "a"; }));
            else ASSERT_TRUE(t.wait_for_text(Busy)) << t.screen();
        }
    }
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, m.signal_number), 0);
    EXPECT_EQ(t.wait_exit(), 128 + m.signal_number);
    expect_restored(t);
    EXPECT_EQ(read_available(pty.master, 200ms), "");  // the held blank never went out
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalDuring,
                         ::testing::Values(SignalMoment{"SigtermDuringTheTitle", SIGTERM, 0},
                                           SignalMoment{"SighupDuringTheTitle", SIGHUP, 0},
                                           SignalMoment{"SigtermDuringSetup", SIGTERM, 1},
                                           SignalMoment{"SighupDuringSetup", SIGHUP, 1},
                                           SignalMoment{"SigtermDuringABusyWait", SIGTERM, 2},
                                           SignalMoment{"SighupDuringABusyWait", SIGHUP, 2},
                                           SignalMoment{"SigtermAtTheBusyPrompt", SIGTERM, 3},
                                           SignalMoment{"SighupAtTheBusyPrompt", SIGHUP, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ks::posix::test
