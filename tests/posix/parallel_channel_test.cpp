// Parallel and USB printer devices, against fakes that answer as the Linux lp and usblp
// drivers document: LPGETSTATUS gives the status lines (busy inverted, acknowledge and error
// active low), non-blocking writes fail with EAGAIN, ENOSPC or EIO, and usblp asks the
// printer for its status over the bus and tells busy through poll.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "machine/posix/ports/parallel_channel.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

// Status lines of a parallel port (linux/lp.h).
constexpr uint8_t LpBusy = 0x80;  // set: not busy
constexpr uint8_t LpAck = 0x40;   // clear: acknowledge
constexpr uint8_t LpPaperOut = 0x20;
constexpr uint8_t LpSelected = 0x10;
constexpr uint8_t LpNoError = 0x08;  // clear: error

struct FakeLp final : LpDevice {
    struct Shared {
        uint8_t lines = LpBusy | LpAck | LpSelected | LpNoError;
        int status_error = 0;
        bool writable = true;
        std::deque<int> write_errors;  // the next writes fail with these
        std::vector<uint8_t> written;
        unsigned status_calls = 0;
    };
    explicit FakeLp(Shared& s) : shared(s) {}
    int get_status(uint8_t& status) override {
        ++shared.status_calls;
        status = shared.lines;
        return shared.status_error;
    }
    int write_byte(uint8_t byte) override {
        if (!shared.write_errors.empty()) {
            const int e = shared.write_errors.front();
            shared.write_errors.pop_front();
            return e;
        }
        shared.written.push_back(byte);
        return 0;
    }
    bool writable(long) override { return shared.writable; }
    Shared& shared;
};

struct LinesCase {
    uint8_t lines;
    uint8_t bios;
};

TEST(ParallelPrinter, StatusLinesBecomeBiosBits) {
    // clang-format off
    const LinesCase cases[] = {
        {LpBusy | LpAck | LpSelected | LpNoError, 0x90},  // ready: not busy, selected
        {LpAck | LpSelected | LpNoError, 0x10},           // busy
        {LpBusy | LpSelected | LpNoError, 0xD0},          // acknowledging
        {LpBusy | LpAck | LpPaperOut | LpSelected | LpNoError, 0xB0},  // out of paper
        {LpBusy | LpAck | LpSelected, 0x98},              // error
        {LpBusy | LpAck | LpNoError, 0x80},               // off line
    };
    // clang-format on
    for (const LinesCase& c : cases) EXPECT_EQ(bios_status_from_port(c.lines), c.bios) << int(c.lines);
}

TEST(ParallelPrinter, PrintsAndMapsWriteErrors) {
    FakeLp::Shared lp;
    ParallelChannel channel(std::make_unique<FakeLp>(lp), ParallelChannel::Driver::Parallel);
    EXPECT_TRUE(printer_ready(channel.printer_status()));
    EXPECT_EQ(channel.printer_print('a') & printer_status::TimeOut, 0);
    lp.write_errors = {EAGAIN, ENOSPC, EIO};
    const uint8_t busy = channel.printer_print('b');
    EXPECT_TRUE(busy & printer_status::TimeOut);
    EXPECT_FALSE(busy & printer_status::NotBusy);
    EXPECT_TRUE(channel.printer_print('b') & printer_status::OutOfPaper);
    EXPECT_TRUE(channel.printer_print('b') & printer_status::IoError);
    EXPECT_EQ(channel.printer_print('b') & printer_status::TimeOut, 0);
    EXPECT_EQ(lp.written, (std::vector<uint8_t>{'a', 'b'}));
}

TEST(ParallelPrinter, PaperOutIsNotReadyAndAMissingDeviceIsAnAbsentPort) {
    FakeLp::Shared lp;
    ParallelChannel channel(std::make_unique<FakeLp>(lp), ParallelChannel::Driver::Parallel);
    lp.lines |= LpPaperOut;
    EXPECT_FALSE(printer_ready(channel.printer_status()));
    lp.status_error = ENODEV;
    EXPECT_EQ(channel.printer_status(), 0x00);
}

TEST(UsbPrinter, BusyComesFromPollAndStatusIsAskedSeldom) {
    FakeLp::Shared usb;
    ParallelChannel channel(std::make_unique<FakeLp>(usb), ParallelChannel::Driver::Usb);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(printer_ready(channel.printer_status()));
    EXPECT_EQ(usb.status_calls, 1u);
    usb.writable = false;  // a write still in flight
    const uint8_t busy = channel.printer_status();
    EXPECT_FALSE(busy & printer_status::NotBusy);
    EXPECT_TRUE(busy & printer_status::Selected);
    EXPECT_EQ(usb.status_calls, 1u);
}

TEST(UsbPrinter, AStatusOfZeroMeansThePrinterDoesNotReport) {
    FakeLp::Shared usb;
    usb.lines = 0x00;
    ParallelChannel channel(std::make_unique<FakeLp>(usb), ParallelChannel::Driver::Usb);
    EXPECT_EQ(channel.printer_status(), printer_status::NotBusy | printer_status::Selected);
}

TEST(UsbPrinter, AWriteErrorAsksThePrinterAgain) {
    FakeLp::Shared usb;
    ParallelChannel channel(std::make_unique<FakeLp>(usb), ParallelChannel::Driver::Usb);
    EXPECT_TRUE(printer_ready(channel.printer_status()));
    usb.lines |= LpPaperOut;
    usb.write_errors = {ENOSPC};
    EXPECT_TRUE(channel.printer_print('x') & printer_status::TimeOut);
    const uint8_t status = channel.printer_status();
    EXPECT_EQ(usb.status_calls, 2u);
    EXPECT_TRUE(status & printer_status::OutOfPaper);
    EXPECT_FALSE(printer_ready(status));
}

TEST(UsbPrinter, AnUnpluggedPrinterIsAnAbsentPort) {
    FakeLp::Shared usb;
    usb.status_error = ENODEV;
    ParallelChannel channel(std::make_unique<FakeLp>(usb), ParallelChannel::Driver::Usb);
    EXPECT_EQ(channel.printer_status(), 0x00);
}

// Asked over real time: again after a second, never more than about once a second, however
// often the program polls.
TEST(UsbPrinter, TheStatusIsAskedAboutOnceASecond) {
    FakeLp::Shared usb;
    ParallelChannel channel(std::make_unique<FakeLp>(usb), ParallelChannel::Driver::Usb);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) {
        channel.printer_status();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(usb.status_calls, 2u);
    EXPECT_LE(usb.status_calls, 4u);
}

// The device file itself, on a named pipe: a pipe whose reader stops reading refuses writes as
// a busy printer does. Every byte the channel said it took arrives, once and in order.
TEST(UsbPrinter, ADeviceFileThatStopsTakingBytesIsBusyAndLosesNothing) {
    TempDir dir;
    const std::string path = dir.file("lp0");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ParallelChannel channel(open_lp_device(path), ParallelChannel::Driver::Usb);

    std::string taken;
    uint8_t next = 0;
    bool refused = false;
    // The reader reads nothing: the pipe fills and the printer turns busy.
    for (int i = 0; i < 1'000'000 && !refused; ++i) {
        const uint8_t status = channel.printer_status();
        if (!printer_ready(status)) {
            refused = true;
            break;
        }
        const uint8_t printed = channel.printer_print(next);
        if (printed & printer_status::TimeOut) {
            EXPECT_FALSE(printed & printer_status::NotBusy);  // busy, not an error
            refused = true;
        } else {
            taken += static_cast<char>(next++);
        }
    }
    ASSERT_TRUE(refused);
    EXPECT_FALSE(printer_ready(channel.printer_status()));
    // The reader takes everything; the printer is ready again and the next byte goes out.
    std::string arrived;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) arrived.append(buffer, static_cast<size_t>(n));
    const uint8_t again = channel.printer_status();
    EXPECT_TRUE(printer_ready(again)) << int(again) << " after " << taken.size() << " got " << arrived.size();
    EXPECT_EQ(channel.printer_print(next) & printer_status::TimeOut, 0);
    taken += static_cast<char>(next);
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) arrived.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(arrived.size(), taken.size());
    EXPECT_TRUE(arrived == taken);
    ::close(reader);
}

}  // namespace
}  // namespace ks::posix::test
