// Serial ports: the line settings of the initialisation byte, and a pseudo terminal as the
// printer's line, the test holding the master side as the printer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "machine/posix/ports/serial_channel.h"

namespace ks::posix::test {
namespace {

struct LineCase {
    uint8_t parameters;
    unsigned baud;
    bool parity;
    bool odd;
    bool two_stop_bits;
    bool eight_bits;
};

TEST(SerialLine, InitialisationByteGivesTheLineSettings) {
    // clang-format off
    const LineCase cases[] = {
        //  byte   baud  parity odd    2 stop 8 bits
        {0x03, 110,  false, false, false, true},   // 110 baud, no parity, 1 stop, 8 bits
        {0x22, 150,  false, false, false, false},  // 7 bits
        {0xE3, 9600, false, false, false, true},
        {0xEB, 9600, true,  true,  false, true},   // odd parity
        {0xFB, 9600, true,  false, false, true},   // even parity
        {0xF3, 9600, false, false, false, true},   // parity field 10: none
        {0xA7, 2400, false, false, true,  true},   // two stop bits
        {0x5A, 300,  true,  false, false, false},  // 300 baud, even, 7 bits
    };
    // clang-format on
    for (const LineCase& c : cases) {
        const LineSettings line = line_settings(c.parameters);
        EXPECT_EQ(line.baud, c.baud) << int(c.parameters);
        EXPECT_EQ(line.parity, c.parity) << int(c.parameters);
        if (c.parity) {
            EXPECT_EQ(line.odd, c.odd) << int(c.parameters);
        }
        EXPECT_EQ(line.two_stop_bits, c.two_stop_bits) << int(c.parameters);
        EXPECT_EQ(line.eight_bits, c.eight_bits) << int(c.parameters);
    }
}

TEST(SerialLine, TermiosIsRawWithoutKernelFlowControl) {
    termios base{};
    base.c_iflag = IXON | IXOFF | ICRNL;
    base.c_lflag = ICANON | ECHO;
    const LineSettings line = line_settings(0xEA);  // 9600, odd, 1 stop, 7 bits (with XON/XOFF bit)
    const termios t = serial_termios(base, line);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CLOCAL | CREAD), static_cast<tcflag_t>(PARENB | PARODD | CLOCAL | CREAD));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_TRUE(line_matches(t, line));
    EXPECT_FALSE(line_matches(t, line_settings(0xE3)));
}

// A pseudo terminal whose master the test holds.
class PtyPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        path_ = name;
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
    }
    void TearDown() override {
        if (master_ >= 0) ::close(master_);
    }
    std::string read_master() {
        std::string got;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
            char buffer[64];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    void send_to_slave(char byte) { ASSERT_EQ(::write(master_, &byte, 1), 1); }

    int master_ = -1;
    std::string path_;
};

TEST_F(PtyPrinter, SendsBytesAndReportsAnIdleLine) {
    SerialChannel channel(path_, true);
    const SerialStatus init = channel.serial_init(0xE3);
    EXPECT_EQ(init.line & serial_line::TimeOut, 0);
    EXPECT_EQ(channel.serial_send(0x00) & serial_line::TimeOut, 0);
    EXPECT_EQ(channel.serial_send('A') & serial_line::TimeOut, 0);
    EXPECT_EQ(read_master(), std::string("\0A", 2));
    const SerialStatus idle = channel.serial_status();
    EXPECT_EQ(idle.line & (serial_line::HoldingEmpty | serial_line::ShiftEmpty),
              serial_line::HoldingEmpty | serial_line::ShiftEmpty);
    EXPECT_EQ(idle.modem & (serial_modem::ClearToSend | serial_modem::DataSetReady),
              serial_modem::ClearToSend | serial_modem::DataSetReady);
}

TEST_F(PtyPrinter, XoffAndXonArriveThroughDataReady) {
    SerialChannel channel(path_, true);
    channel.serial_init(0xE3);
    EXPECT_EQ(channel.serial_status().line & serial_line::DataReady, 0);
    EXPECT_TRUE(channel.serial_receive().line & serial_line::TimeOut);
    send_to_slave(0x13);
    send_to_slave(0x11);
    channel.wait_for_change(100'000'000);
    EXPECT_TRUE(channel.serial_status().line & serial_line::DataReady);
    EXPECT_EQ(channel.serial_receive().byte, 0x13);  // the kernel passes XOFF on: IXON is off
    EXPECT_EQ(channel.serial_receive().byte, 0x11);
    EXPECT_EQ(channel.serial_status().line & serial_line::DataReady, 0);
}

TEST_F(PtyPrinter, AHangUpIsATimeOut) {
    SerialChannel channel(path_, true);
    channel.serial_init(0xE3);
    ::close(master_);
    master_ = -1;
    EXPECT_TRUE(channel.serial_status().line & serial_line::TimeOut);
    EXPECT_TRUE(channel.serial_send('x') & serial_line::TimeOut);
}

TEST_F(PtyPrinter, ALineThatHungUpIsOpenedAfreshWhenProgrammedAgain) {
    // The port is wired through a link, as udev names an adapter; the adapter is unplugged
    // (the line hangs up) and plugged in again (the link names a new line).
    char dir_template[] = "/tmp/keystrike-serial-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string link = std::string(dir_template) + "/ttyUSB0";
    ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
    SerialChannel channel(link, true);
    EXPECT_EQ(channel.serial_init(0xE3).line & serial_line::TimeOut, 0);
    ::unlink(link.c_str());  // unplugged: the link goes (the pty's number may be taken again)
    ::close(master_);
    master_ = -1;
    EXPECT_TRUE(channel.serial_send('x') & serial_line::TimeOut);

    SetUp();  // a new line behind the same name
    ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
    EXPECT_EQ(channel.serial_init(0xE3).line & serial_line::TimeOut, 0);
    EXPECT_EQ(channel.serial_send('y') & serial_line::TimeOut, 0);
    EXPECT_EQ(read_master(), "y");
    ::unlink(link.c_str());
    ::rmdir(dir_template);
}

// Plugged in again while the program still sends: the same name is opened afresh with the
// settings the port was programmed with, without a new initialisation (and its probe byte).
TEST_F(PtyPrinter, ALineThatHungUpIsOpenedAfreshWhenItIsBack) {
    char dir_template[] = "/tmp/keystrike-serial-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string link = std::string(dir_template) + "/ttyUSB0";
    ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
    SerialChannel channel(link, true);
    EXPECT_EQ(channel.serial_init(0xE3).line & serial_line::TimeOut, 0);
    ::unlink(link.c_str());  // unplugged: the link goes (the pty's number may be taken again)
    ::close(master_);
    master_ = -1;
    EXPECT_TRUE(channel.serial_send('x') & serial_line::TimeOut);
    EXPECT_TRUE(channel.serial_status().line & serial_line::TimeOut);

    SetUp();
    ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
    EXPECT_EQ(channel.serial_status().line & serial_line::TimeOut, 0);
    EXPECT_EQ(channel.serial_send('y') & serial_line::TimeOut, 0);
    EXPECT_EQ(read_master(), "y");
    ::unlink(link.c_str());
    ::rmdir(dir_template);
}

TEST(SerialPort, ADeviceThatIsNotALineFailsItsInitialisation) {
    SerialChannel missing("/nonexistent/ttyS9", false);
    EXPECT_TRUE(missing.serial_init(0xE3).line & serial_line::TimeOut);
    SerialChannel not_a_tty("/dev/null", false);
    EXPECT_TRUE(not_a_tty.serial_init(0xE3).line & serial_line::TimeOut);
    EXPECT_TRUE(not_a_tty.serial_send(0) & serial_line::TimeOut);
}

}  // namespace
}  // namespace ks::posix::test
