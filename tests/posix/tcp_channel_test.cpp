// A network printer on loopback: the test's listener is the printer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "machine/posix/ports/tcp_channel.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

// The printer's address, as the name lookup at start-up gives it.
std::vector<NetAddress> loopback(uint16_t port) {
    NetAddress address;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    std::memcpy(&address.storage, &a, sizeof a);
    address.length = sizeof a;
    return {address};
}

class NetworkPrinter : public ::testing::Test {
protected:
    void SetUp() override { listen_on(0); }
    void TearDown() override {
        if (connection_ >= 0) ::close(connection_);
        if (listener_ >= 0) ::close(listener_);
    }

    void listen_on(uint16_t port, int receive_buffer = 0) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (receive_buffer > 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener_, 4), 0);
        socklen_t size = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }

    // Polls the printer status as the driver does until it is ready (or the time passes).
    bool wait_ready(TcpChannel& channel, std::chrono::milliseconds patience = ks::test::Patience) {
        return ks::test::poll_until(
            [&] {
                if (printer_ready(channel.printer_status())) return true;
                channel.wait_for_change(1'000'000);
                return false;
            },
            patience, std::chrono::milliseconds(0));
    }

    void accept_one() {
        pollfd p{listener_, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, static_cast<int>(ks::test::Patience.count())), 0);
        connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(connection_, 0);
    }

    std::string receive(size_t at_least) {
        std::string got;
        while (got.size() < at_least) {
            pollfd p{connection_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(ks::test::Patience.count())) <= 0) break;
            char buffer[65536];
            const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    int listener_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
};

TEST_F(NetworkPrinter, BytesArriveInOrder) {
    TcpChannel channel(loopback(port_));
    for (char c : std::string("Hello\r\n")) {
        ASSERT_TRUE(wait_ready(channel));
        ASSERT_EQ(channel.printer_print(static_cast<uint8_t>(c)) & printer_status::TimeOut, 0);
    }
    accept_one();
    EXPECT_EQ(receive(7), "Hello\r\n");
}

TEST_F(NetworkPrinter, APrinterThatStopsReadingIsBusyUntilItReadsAgain) {
    ::close(listener_);
    listen_on(0, 4096);
    TcpChannel channel(loopback(port_));
    ASSERT_TRUE(wait_ready(channel));
    accept_one();
    // The printer reads nothing: the bytes fill its buffers and the status turns busy.
    size_t sent = 0;
    bool busy = false;
    while (sent < 2'000'000 && !busy) {
        if (!wait_ready(channel, std::chrono::milliseconds(300))) {
            busy = true;
            break;
        }
        if ((channel.printer_print('x') & printer_status::TimeOut) == 0) ++sent;
    }
    ASSERT_TRUE(busy) << sent << " bytes went out without the printer reading";
    EXPECT_EQ(receive(sent), std::string(sent, 'x'));
    EXPECT_TRUE(wait_ready(channel));
}

TEST_F(NetworkPrinter, APrinterThatClosesGetsANewConnectionOnTheNextByte) {
    TcpChannel channel(loopback(port_));
    ASSERT_TRUE(wait_ready(channel));
    channel.printer_print('a');
    accept_one();
    EXPECT_EQ(receive(1), "a");
    ::close(connection_);
    connection_ = -1;
    ASSERT_TRUE(wait_ready(channel));
    EXPECT_EQ(channel.printer_print('b') & printer_status::TimeOut, 0);
    accept_one();
    EXPECT_EQ(receive(1), "b");
}

// A printer that closes with bytes unread resets the connection: they may be lost. Every
// attempt then fails until the program has given up on the byte (the busy prompt); the bytes
// of the line sent on that connection (from its last line feed on) are counted; the next
// attempt goes over a new connection.
TEST_F(NetworkPrinter, APrinterThatResetsWithBytesUnreadFailsUntilTheProgramGivesUp) {
    TcpChannel channel(loopback(port_));
    for (char c : std::string("ab\ncd")) {
        ASSERT_TRUE(wait_ready(channel));
        ASSERT_EQ(channel.printer_print(static_cast<uint8_t>(c)) & printer_status::TimeOut, 0);
    }
    accept_one();
    int waiting = 0;
    ASSERT_TRUE(ks::test::poll_until([&] { return ioctl(connection_, FIONREAD, &waiting) == 0 && waiting == 5; }));
    ::close(connection_);  // the five bytes unread
    connection_ = -1;
    ASSERT_TRUE(ks::test::poll_until([&] {
        channel.printer_status();
        return channel.bytes_maybe_lost() > 0;
    }));
    EXPECT_EQ(channel.bytes_maybe_lost(), 3u);  // the line feed, c and d
    for (int attempt = 0; attempt < 4; ++attempt) {
        EXPECT_TRUE(printer_ready(channel.printer_status()));
        EXPECT_NE(channel.printer_print('e') & printer_status::TimeOut, 0);
    }
    channel.program_gave_up();
    ASSERT_TRUE(wait_ready(channel));
    EXPECT_EQ(channel.printer_print('e') & printer_status::TimeOut, 0);
    accept_one();
    EXPECT_EQ(receive(1), "e");
    EXPECT_EQ(channel.bytes_maybe_lost(), 3u);
}

TEST_F(NetworkPrinter, APrinterThatIsOffIsNotReadyUntilItComesBack) {
    const uint16_t port = port_;
    ::close(listener_);
    listener_ = -1;
    TcpChannel channel(loopback(port));
    EXPECT_FALSE(wait_ready(channel, std::chrono::milliseconds(1000)));
    EXPECT_TRUE(channel.printer_print('a') & printer_status::TimeOut);
    listen_on(port);
    ASSERT_TRUE(wait_ready(channel));
    EXPECT_EQ(channel.printer_print('c') & printer_status::TimeOut, 0);
    accept_one();
    EXPECT_EQ(receive(1), "c");
}

TEST_F(NetworkPrinter, OnAComPortTheInitialisationConnectsAndBytesFromThePrinterAreReceived) {
    TcpChannel channel(loopback(port_));
    EXPECT_EQ(channel.serial_init(0xE3).line & serial_line::TimeOut, 0);
    EXPECT_EQ(channel.serial_send(0) & serial_line::TimeOut, 0);
    accept_one();
    EXPECT_EQ(receive(1), std::string(1, '\0'));
    EXPECT_FALSE(channel.serial_status().line & serial_line::DataReady);  // nothing sent yet
    const char xoff = 0x13;
    ASSERT_EQ(::send(connection_, &xoff, 1, 0), 1);
    ASSERT_TRUE(ks::test::poll_until([&] { return channel.serial_status().line & serial_line::DataReady; }));
    EXPECT_EQ(channel.serial_receive().byte, 0x13);
    EXPECT_FALSE(channel.serial_status().line & serial_line::DataReady);  // read: none left
}

// A printer on a COM port that sends XON and hangs up: the XON is read first, and the next
// byte goes out on a new connection.
TEST_F(NetworkPrinter, OnAComPortAPrinterThatClosesIsReadToTheEndThenConnectedAgain) {
    TcpChannel channel(loopback(port_));
    ASSERT_EQ(channel.serial_init(0xE3).line & serial_line::TimeOut, 0);
    ASSERT_EQ(channel.serial_send('a') & serial_line::TimeOut, 0);
    accept_one();
    EXPECT_EQ(receive(1), "a");
    const char xon = 0x11;
    ASSERT_EQ(::send(connection_, &xon, 1, 0), 1);
    ::close(connection_);
    connection_ = -1;
    ASSERT_TRUE(ks::test::poll_until([&] { return channel.serial_status().line & serial_line::DataReady; }));
    const SerialReceive r = channel.serial_receive();
    EXPECT_EQ(r.line & serial_line::TimeOut, 0);
    EXPECT_EQ(r.byte, 0x11);
    // As the program does: the status until the line is ready, then the byte.
    ASSERT_TRUE(ks::test::poll_until([&] {
        if (channel.serial_status().line & serial_line::HoldingEmpty) return true;
        channel.wait_for_change(1'000'000);
        return false;
    }));
    EXPECT_EQ(channel.serial_send('b') & serial_line::TimeOut, 0);
    accept_one();
    EXPECT_EQ(receive(1), "b");
}

}  // namespace
}  // namespace ks::posix::test
