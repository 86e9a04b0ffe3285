// The port drivers on a bare sim machine: the busy-wait and give-up rule, the parallel and
// serial readiness tests, XON/XOFF and the opening of a port with its probe byte.
#include "ports/ports.h"

#include <gtest/gtest.h>

#include <deque>

#include <optional>
#include <string>
#include <string_view>

#include "machine/sim/sim_machine.h"

namespace ks {
namespace {

constexpr uint8_t Xon = 0x11;
constexpr uint8_t Xoff = 0x13;

struct PortsTest : ::testing::Test {
    SimMachine sim;
    FileLibrary files{sim};
    CurrentSettings settings;
    std::array<uint8_t, 256> staging{};
    Ports ports{sim, files, settings, staging.data()};

    PortsTest() { files.set_device_writer(&ports); }

    // Puts the bytes in the staging area and writes them to the current port.
    Result write(std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), staging.begin());
        std::optional<Result> result;
        sim.run([&](Machine&) { result = ports.write_to_printer(static_cast<uint16_t>(bytes.size())); });
        return *result;
    }
    Result init(uint8_t serial_settings, uint8_t serial_port) {
        std::optional<Result> result;
        sim.run([&](Machine&) { result = ports.init_serial_port(serial_settings, serial_port); });
        return *result;
    }
    Result open() {
        std::optional<Result> result;
        sim.run([&](Machine&) { result = ports.open_port(); });
        return *result;
    }
    // COM1: programmed with XON/XOFF, its probe byte forgotten.
    void use_com1_with_xon_xoff() {
        settings.port = PortCom1;
        ASSERT_TRUE(init(0xE3, 0).ok());
        sim.serial[0].received.clear();
    }

    std::string lpt(int n) const { return {sim.printers[n].received.begin(), sim.printers[n].received.end()}; }
    std::string com(int n) const { return {sim.serial[n].received.begin(), sim.serial[n].received.end()}; }
    unsigned port_calls() const {
        unsigned calls = 0;
        for (const SimPrinter& p : sim.printers) calls += p.status_reads + p.print_calls;
        for (const SimSerialPort& s : sim.serial)
            calls += s.status_reads + s.init_parameters.size() + s.received.size();
        return calls;
    }
};

TEST_F(PortsTest, WriteOfNoBytesTouchesNoPort) {
    ports.serial_port_flags.fill(serial_port_flag::XonXoff);  // draining would read the status
    for (uint8_t port = 0; port < PortCount; ++port) {
        settings.port = port;
        EXPECT_TRUE(write("").ok()) << int(port);
    }
    EXPECT_EQ(port_calls(), 0u);
}

TEST_F(PortsTest, EachPortNumberReachesItsOwnDevice) {
    for (uint8_t port = 0; port < PortCount; ++port) {
        settings.port = port;
        ASSERT_TRUE(write(std::string(1, static_cast<char>('A' + port))).ok());
    }
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(lpt(n), std::string(1, static_cast<char>('A' + n)));
        EXPECT_EQ(com(n), std::string(1, static_cast<char>('E' + n)));
    }
}

TEST_F(PortsTest, ParallelPrinterIsReadyOnlyWhenNotBusyWithPaperAndNoError) {
    using namespace printer_status;
    struct Case {
        uint8_t status;
        bool ready;
    };
    const Case cases[] = {
        {NotBusy | Selected, true},
        {NotBusy, true},
        {NotBusy | Selected | OutOfPaper, false},  // out of paper even though not busy
        {NotBusy | Selected | IoError, false},
        {Selected, false},
        {0x00, false},
    };
    for (const Case& c : cases) {
        sim.printers = {};
        ports.printer_wait_count = 0;
        sim.printers[0].status = c.status;
        const Result result = write("a");
        EXPECT_EQ(result.ok(), c.ready) << std::hex << int(c.status);
        if (c.ready) {
            EXPECT_EQ(lpt(0), "a");
        } else {
            // Given up after 5002 polls, without trying to print and without a code.
            EXPECT_EQ(result.code(), error_code::None);
            EXPECT_EQ(sim.printers[0].status_reads, 5002u);
            EXPECT_EQ(sim.printers[0].print_calls, 0u);
            EXPECT_EQ(ports.printer_wait_count, 5001u);
        }
    }
}

TEST_F(PortsTest, ByteIsGivenUpOnThe5002ndBusyPoll) {
    sim.printers[0].busy_polls = 5001;
    EXPECT_TRUE(write("a").ok());
    EXPECT_EQ(lpt(0), "a");
    EXPECT_EQ(ports.printer_wait_count, 5001u);

    ports.printer_wait_count = 0;
    sim.printers[0].busy_polls = 5002;
    EXPECT_TRUE(write("b").failed());
    EXPECT_EQ(lpt(0), "a");
}

TEST_F(PortsTest, ThreeFailedAttemptsThenAGoodOneSendTheByte) {
    sim.printers[0].timeouts = 3;
    EXPECT_TRUE(write("a").ok());
    EXPECT_EQ(lpt(0), "a");
    EXPECT_EQ(sim.printers[0].print_calls, 4u);
    EXPECT_EQ(ports.printer_wait_count, 6000u);

    // The drivers do not reset the counter: a ready printer still takes the next byte, but the
    // first busy poll gives it up.
    EXPECT_TRUE(write("b").ok());
    sim.printers[0].busy_polls = 1;
    EXPECT_TRUE(write("c").failed());
    EXPECT_EQ(lpt(0), "ab");
    EXPECT_EQ(ports.printer_wait_count, 6000u);
}

TEST_F(PortsTest, FourFailedAttemptsGiveTheByteUp) {
    sim.printers[0].timeouts = 4;
    EXPECT_TRUE(write("a").failed());
    EXPECT_EQ(sim.printers[0].print_calls, 4u);
    EXPECT_EQ(lpt(0), "");
}

TEST_F(PortsTest, WriteStopsAtTheFirstByteGivenUp) {
    sim.printers[0].on_status = [](SimMachine& m, uint8_t) {
        if (m.printers[0].received.size() == 1) m.printers[0].status = printer_status::Selected;
    };
    EXPECT_TRUE(write("abc").failed());
    EXPECT_EQ(lpt(0), "a");
    EXPECT_EQ(sim.printers[0].print_calls, 1u);
}

TEST_F(PortsTest, SerialPrinterWithoutXonXoffNeedsAllFourReadyBits) {
    using namespace serial_line;
    using namespace serial_modem;
    struct Case {
        uint8_t line;
        uint8_t modem;
        bool ready;
    };
    const Case cases[] = {
        {ShiftEmpty | HoldingEmpty, DataSetReady | ClearToSend, true},
        {ShiftEmpty | HoldingEmpty | DataReady, DataSetReady | ClearToSend | CarrierDetect, true},
        {HoldingEmpty, DataSetReady | ClearToSend, false},
        {ShiftEmpty, DataSetReady | ClearToSend, false},
        {ShiftEmpty | HoldingEmpty, ClearToSend, false},
        {ShiftEmpty | HoldingEmpty, DataSetReady, false},
    };
    settings.port = PortCom1 + 1;
    for (const Case& c : cases) {
        sim.serial = {};
        ports.printer_wait_count = 0;
        sim.serial[1].line = c.line;
        sim.serial[1].modem = c.modem;
        EXPECT_EQ(write("a").ok(), c.ready) << std::hex << int(c.line) << " " << int(c.modem);
        EXPECT_EQ(com(1), c.ready ? "a" : "");
        if (!c.ready) {
            EXPECT_EQ(sim.serial[1].status_reads, 5002u);
        }
    }
}

TEST_F(PortsTest, SerialSendTimeOutIsAFailedAttempt) {
    settings.port = PortCom1;
    sim.serial[0].timeouts = 2;
    EXPECT_TRUE(write("a").ok());
    EXPECT_EQ(ports.printer_wait_count, 4000u);
    sim.serial[0].attached = false;
    ports.printer_wait_count = 0;
    EXPECT_TRUE(write("b").failed());
    EXPECT_EQ(com(0), "a");
}

TEST_F(PortsTest, XoffMakesEveryByteBusyUntilXonAndOtherBytesAreDropped) {
    use_com1_with_xon_xoff();
    sim.serial[0].incoming = {'x', Xoff, 'y'};
    bool resumed = false;
    sim.serial[0].on_status = [&](SimMachine& m, uint8_t) {
        if (m.serial[0].status_reads == 100) {
            EXPECT_EQ(m.serial[0].received.size(), 0u);  // nothing went out while paused
            m.serial[0].incoming = {'z', Xon};
            resumed = true;
        }
    };
    EXPECT_TRUE(write("ab").ok());
    EXPECT_TRUE(resumed);
    EXPECT_EQ(com(0), "ab");
    EXPECT_TRUE(sim.serial[0].incoming.empty());
    EXPECT_EQ(ports.serial_port_flags[0], serial_port_flag::XonXoff);
}

TEST_F(PortsTest, PauseOutlastsAGiveUpAndEndsOnlyWithXon) {
    use_com1_with_xon_xoff();
    sim.serial[0].incoming = {Xoff};
    EXPECT_TRUE(write("a").failed());
    ports.printer_wait_count = 0;
    EXPECT_TRUE(write("a").failed());
    EXPECT_EQ(com(0), "");

    sim.serial[0].incoming = {Xon};
    ports.printer_wait_count = 0;
    EXPECT_TRUE(write("a").ok());
    EXPECT_EQ(com(0), "a");
}

TEST_F(PortsTest, WithXonXoffTheModemAndTransmitterBitsAreNotLookedAt) {
    use_com1_with_xon_xoff();
    sim.serial[0].line = 0;
    sim.serial[0].modem = 0;
    EXPECT_TRUE(write("a").ok());
    EXPECT_EQ(ports.printer_wait_count, 0u);
    EXPECT_EQ(com(0), "a");
}

TEST_F(PortsTest, ReceiveErrorEndsTheDraining) {
    use_com1_with_xon_xoff();
    sim.serial[0].incoming = {Xoff};
    sim.serial[0].receive_errors = 1;
    EXPECT_TRUE(write("a").ok());  // the XOFF behind the error is not seen yet
    EXPECT_EQ(sim.serial[0].incoming.size(), 1u);
    EXPECT_TRUE(write("b").failed());
    EXPECT_EQ(com(0), "a");
}

// A port that reports "data ready" for ever and hands over bytes without an error (what the
// BIOS answers for a COM port the PC does not have) holds no attempt for more than a UART's
// worth of bytes: the byte goes out.
TEST_F(PortsTest, DrainingTakesAtMostSixteenBytesAnAttempt) {
    use_com1_with_xon_xoff();
    sim.serial[0].line = serial_line::DataReady;
    sim.serial[0].incoming = std::deque<uint8_t>(100, 'x');
    EXPECT_TRUE(write("a").ok());
    EXPECT_EQ(com(0), "a");
    EXPECT_EQ(sim.serial[0].incoming.size(), 100u - 16u);
}

// With XON/XOFF, a status that times out (no port there) is a failed attempt: the byte is
// given up after four, as after four failed sends.
TEST_F(PortsTest, WithXonXoffAStatusThatTimesOutIsAFailedAttempt) {
    use_com1_with_xon_xoff();
    sim.serial[0].line = serial_line::TimeOut | serial_line::DataReady;
    EXPECT_TRUE(write("a").failed());
    EXPECT_EQ(sim.serial[0].status_reads, 4u);
    EXPECT_GT(ports.printer_wait_count, 5000u);
    EXPECT_EQ(com(0), "");
}

TEST_F(PortsTest, ProgrammingForcesBit1AndSendsTheProbeByte) {
    struct Case {
        uint8_t settings;
        uint8_t programmed;
        uint8_t flags;
    };
    const Case cases[] = {
        {0x80, 0x82, 0},                          // 1200, none, 1 stop, 7 bits, no XON/XOFF
        {0xE1, 0xE3, 0},                          // 9600, 8 bits
        {0xE3, 0xE3, serial_port_flag::XonXoff},  // 9600, 8 bits, XON/XOFF
        {0x1E, 0x1E, serial_port_flag::XonXoff},  // 110, even, 2 stop, 7 bits, XON/XOFF
    };
    for (const Case& c : cases) {
        sim.serial = {};
        EXPECT_TRUE(init(c.settings, 2).ok());
        EXPECT_EQ(sim.serial[2].init_parameters, std::vector<uint8_t>{c.programmed}) << std::hex << int(c.settings);
        EXPECT_EQ(com(2), std::string(1, '\0'));
        EXPECT_EQ(ports.serial_port_flags[2], c.flags);
    }
}

TEST_F(PortsTest, ProgrammingClearsThePausedBit) {
    use_com1_with_xon_xoff();
    sim.serial[0].incoming = {Xoff};
    ASSERT_TRUE(write("a").failed());
    ASSERT_EQ(ports.serial_port_flags[0], serial_port_flag::XonXoff | serial_port_flag::Paused);

    EXPECT_TRUE(init(0xE1, 0).ok());
    EXPECT_EQ(ports.serial_port_flags[0], 0);

    ports.serial_port_flags[0] |= serial_port_flag::Paused;
    EXPECT_TRUE(init(0xE3, 0).ok());
    EXPECT_EQ(ports.serial_port_flags[0], serial_port_flag::XonXoff);
}

TEST_F(PortsTest, ProbeThatTimesOutFailsButLeavesThePortProgrammed) {
    sim.serial[3].attached = false;
    EXPECT_TRUE(init(0xE3, 3).failed());
    EXPECT_EQ(sim.serial[3].init_parameters, std::vector<uint8_t>{0xE3});
    EXPECT_EQ(ports.serial_port_flags[3], serial_port_flag::XonXoff);

    sim.serial[1].timeouts = 1;
    EXPECT_TRUE(init(0x80, 1).failed());
}

TEST_F(PortsTest, OpeningAParallelPortTouchesNothing) {
    for (uint8_t port = 0; port < PortCom1; ++port) {
        settings.port = port;
        settings.serial = 0xE3;
        EXPECT_TRUE(open().ok());
        EXPECT_TRUE(ports.close_port().ok());
    }
    EXPECT_EQ(port_calls(), 0u);
}

TEST_F(PortsTest, OpeningASerialPortProgramsAndProbesOnlyThatPort) {
    for (uint8_t port = PortCom1; port < PortCount; ++port) {
        sim.serial = {};
        settings.port = port;
        settings.serial = 0xA3;
        EXPECT_TRUE(open().ok());
        for (int n = 0; n < 4; ++n) {
            const bool opened = n == port - PortCom1;
            EXPECT_EQ(sim.serial[n].init_parameters, opened ? std::vector<uint8_t>{0xA3} : std::vector<uint8_t>{});
            EXPECT_EQ(com(n), opened ? std::string(1, '\0') : "") << int(port) << " " << n;
        }
    }
}

TEST_F(PortsTest, SerialPortThatDoesNotAnswerFailsToOpenWithCode36) {
    settings.port = PortCom1;
    sim.serial[0].attached = false;
    const Result result = open();
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.code(), error_code::PortInit);
}

TEST_F(PortsTest, PortNumberPastCom4NeitherOpensNorPrints) {
    settings.port = 9;
    const Result opened = open();
    EXPECT_TRUE(opened.failed());
    EXPECT_EQ(opened.code(), error_code::PortInit);
    EXPECT_TRUE(write("a").failed());
    EXPECT_EQ(port_calls(), 0u);
}

}  // namespace
}  // namespace ks
