// The machine's services around the channels and the keyboard queue, without a terminal: the
// short waits that keep busy polls from spinning, the keyboard functions the program probes,
// and the clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <vector>

#include "control/settings.h"
#include "files/file_library.h"
#include "machine/posix/posix_machine.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

// A serial printer that the test steers.
struct ScriptedSerial final : Channel {
    struct Shared {
        Shared() {
            if (pipe(received) != 0) received[0] = received[1] = -1;
        }
        ~Shared() {
            ::close(received[0]);
            ::close(received[1]);
        }
        // Bytes that arrive the way a device's do: its descriptor becomes readable.
        void arrive(std::vector<uint8_t> bytes) {
            incoming = std::move(bytes);
            [[maybe_unused]] const ssize_t n = ::write(received[1], "x", 1);
        }
        std::vector<uint8_t> incoming;
        bool busy = false;     // clear to send is down
        bool failing = false;  // sends time out
        unsigned waits = 0;
        int received[2];
    };
    explicit ScriptedSerial(Shared& s) : shared(s) {}
    uint8_t printer_status() override { return 0; }
    uint8_t printer_print(uint8_t) override { return printer_status::TimeOut; }
    SerialStatus serial_init(uint8_t) override { return IdleSerialStatus; }
    uint8_t serial_send(uint8_t) override { return shared.failing ? serial_line::TimeOut : IdleSerialStatus.line; }
    SerialReceive serial_receive() override {
        if (shared.incoming.empty()) return {serial_line::TimeOut, 0};
        const uint8_t b = shared.incoming.front();
        shared.incoming.erase(shared.incoming.begin());
        return {IdleSerialStatus.line, b};
    }
    SerialStatus serial_status() override {
        SerialStatus s = IdleSerialStatus;
        if (shared.busy) s.modem = serial_modem::DataSetReady;
        if (!shared.incoming.empty()) s.line |= serial_line::DataReady;
        return s;
    }
    int received_fd() override { return shared.received[0]; }
    void wait_for_change(long max_wait_ns) override {
        ++shared.waits;
        Channel::wait_for_change(max_wait_ns);
    }
    Shared& shared;
};

// A port that counts the notices that the settings were written, and what the file held then.
struct SettingsWatch final : Channel {
    SettingsWatch(std::vector<std::string>& seen, const TempDir& dir) : seen(seen), dir(dir) {}
    uint8_t printer_status() override { return ReadyPrinterStatus; }
    uint8_t printer_print(uint8_t) override { return ReadyPrinterStatus; }
    SerialStatus serial_init(uint8_t) override { return IdleSerialStatus; }
    uint8_t serial_send(uint8_t) override { return IdleSerialStatus.line; }
    SerialReceive serial_receive() override { return {serial_line::TimeOut, 0}; }
    SerialStatus serial_status() override { return IdleSerialStatus; }
    void settings_saved() override { seen.push_back(dir.read("ks{ks}.set")); }
    std::vector<std::string>& seen;
    const TempDir& dir;
};

class MachineWithoutTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        Channels channels;
        for (auto& c : channels) c = std::make_unique<AbsentChannel>();
        channels[4] = std::make_unique<ScriptedSerial>(serial_);
        machine_ = std::make_unique<PosixMachine>(terminal_, std::move(channels), dir_.path());
    }
    TempDir dir_;
    Terminal terminal_;  // never opened: nothing is drawn, no key arrives
    ScriptedSerial::Shared serial_;
    std::unique_ptr<PosixMachine> machine_;
};

TEST_F(MachineWithoutTerminal, ANotReadyPrinterStatusWaitsAbout1Millisecond) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(machine_->printer_status(1), 0x00);  // LPT2: nothing attached
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_TRUE(machine_->printer_print(1, 'x') & printer_status::TimeOut);
    EXPECT_TRUE(machine_->serial_init(1, 0xE3).line & serial_line::TimeOut);  // COM2: no answer
}

// No key can come without a terminal: beyond the first few checks, each naps about 10 ms, so
// that a program polling the keyboard does not spin.
TEST_F(MachineWithoutTerminal, KeyChecksBeyondTheFirstFewNap) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 13; ++i) EXPECT_FALSE(machine_->keyboard_check(KeyboardFunctions::Enhanced).available);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

// Held by XOFF, the line is waited for in one sleep up to the program's give-up; the polls it
// has left then answer at once. A byte from the printer ends the sleep at once.
TEST_F(MachineWithoutTerminal, ALineHeldByXoffIsOneSleepUntilTheGiveUp) {
    EXPECT_EQ(machine_->serial_status(0).line & serial_line::DataReady, 0);
    serial_.incoming = {0x13};
    EXPECT_TRUE(machine_->serial_status(0).line & serial_line::DataReady);
    EXPECT_EQ(machine_->serial_receive(0).byte, 0x13);
    // Two failed sends leave the give-up rule 1001 polls: about a second.
    serial_.failing = true;
    machine_->serial_send(0, 'a');
    machine_->serial_send(0, 'a');
    serial_.failing = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(machine_->serial_status(0).line & serial_line::DataReady, 0);
    const auto slept = std::chrono::steady_clock::now() - start;
    EXPECT_GE(slept, std::chrono::milliseconds(990));
    for (int i = 0; i < 1001; ++i) machine_->serial_status(0);  // the last one gives up
    EXPECT_LT(std::chrono::steady_clock::now() - start, slept + std::chrono::milliseconds(200));
    EXPECT_TRUE(machine_->last_port_gave_up());
    EXPECT_EQ(serial_.waits, 0u);
}

TEST_F(MachineWithoutTerminal, AnXonEndsTheSleepOfAHeldLineAtOnce) {
    serial_.incoming = {0x13};
    machine_->serial_status(0);
    EXPECT_EQ(machine_->serial_receive(0).byte, 0x13);
    serial_.arrive({0x11});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(machine_->serial_status(0).line & serial_line::DataReady);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(machine_->serial_receive(0).byte, 0x11);
    machine_->serial_status(0);  // no longer held: a ready line answers without a wait
    EXPECT_EQ(serial_.waits, 0u);
    serial_.incoming = {0x13};
    machine_->serial_receive(0);
    machine_->serial_init(0, 0xE3);  // programming the port forgets the pause
    const auto again = std::chrono::steady_clock::now();
    machine_->serial_status(0);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
}

// Without XON/XOFF the program never reads what the printer sends; a byte left waiting must
// not turn the wait for a busy line into a spin.
TEST_F(MachineWithoutTerminal, ABusySerialLineWaitsWhileUnreadBytesFromThePrinterWait) {
    serial_.incoming = {'?'};
    serial_.busy = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(machine_->serial_status(0).line & serial_line::DataReady);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST_F(MachineWithoutTerminal, EnhancedKeyboardProbeFindsTheStoredKey) {
    EXPECT_EQ(machine_->keyboard_shift_flags(KeyboardFunctions::Standard, 0xFF),
              machine_->keyboard_shift_flags(KeyboardFunctions::Enhanced, 0xFF));
    EXPECT_FALSE(machine_->keyboard_check(KeyboardFunctions::Standard).available);
    EXPECT_EQ(machine_->keyboard_store(0xFFFF), 0);
    const KeyCheck check = machine_->keyboard_check(KeyboardFunctions::Enhanced);
    EXPECT_TRUE(check.available);
    EXPECT_EQ(check.key_word, 0xFFFF);
    EXPECT_EQ(machine_->keyboard_read(KeyboardFunctions::Enhanced), 0xFFFF);
    // The standard functions give the old form of a grey key, and never F11.
    machine_->keyboard_store(0x8500);
    machine_->keyboard_store(0x4BE0);
    EXPECT_EQ(machine_->keyboard_read(KeyboardFunctions::Standard), 0x4B00);
}

// A give-up drops no typed key: the program's busy prompt takes the keys typed before it was
// shown and keeps them for after it.
TEST_F(MachineWithoutTerminal, KeysTypedBeforeTheBusyPromptStayInTheBuffer) {
    machine_->keyboard_store(0x1C0D);                             // Enter, typed while the printer refused
    for (int i = 0; i < 4; ++i) machine_->printer_print(1, 'x');  // LPT2: the program gives up
    EXPECT_TRUE(machine_->last_port_gave_up());
    EXPECT_TRUE(machine_->keyboard_check(KeyboardFunctions::Enhanced).available);
    EXPECT_EQ(machine_->keyboard_read(KeyboardFunctions::Enhanced), 0x1C0D);
}

// A completed setup writes the settings file once: the ports hear of it once, when the file
// holds the new settings (not when it is created empty), and of no other file.
TEST(PosixMachineSettings, EachWriteOfTheSettingsIsToldOnceWhenItIsOnDisk) {
    TempDir dir;
    Terminal terminal;
    std::vector<std::string> seen;
    Channels channels;
    for (auto& c : channels) c = std::make_unique<AbsentChannel>();
    channels[0] = std::make_unique<SettingsWatch>(seen, dir);
    PosixMachine machine(terminal, std::move(channels), dir.path());
    FileLibrary files(machine);
    files.set_dos_facts(5, 3);
    CurrentSettings current;
    Settings settings(files, current);

    settings.set_pending(4, 2, 0, 0);
    ASSERT_TRUE(settings.write_settings().ok());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size(), 20u);
    EXPECT_EQ(seen[0][16], 4);
    ASSERT_TRUE(settings.read_settings().ok());  // reading tells nothing
    settings.set_pending(2, 1, 0, 0);
    ASSERT_TRUE(settings.write_settings().ok());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1][16], 2);

    // Another file written through the same services.
    const DosResult other = machine.dos_create("letter.txt", 0);
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(machine.dos_write(other.value, "text", 4).ok());
    machine.dos_close(other.value);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(GiveUpWatch, CountsAsTheProgramCountsItsPolls) {
    GiveUpWatch watch;
    for (int i = 0; i < 5000; ++i) watch.not_ready(1);
    EXPECT_FALSE(watch.not_ready(1));  // 5001: the program tries once more
    EXPECT_FALSE(watch.gave_up());
    EXPECT_TRUE(watch.not_ready(1));  // the 5002nd busy poll: given up
    EXPECT_TRUE(watch.gave_up());
    EXPECT_FALSE(watch.not_ready(1));  // the count starts afresh after the prompt
    EXPECT_TRUE(watch.gave_up());      // until the port takes a byte
    EXPECT_EQ(watch.last_port(), 1);
    watch.failed(4);
    watch.failed(4);
    watch.taken(4);
    EXPECT_FALSE(watch.gave_up());
    EXPECT_FALSE(watch.failed(4));
    EXPECT_FALSE(watch.failed(4));
    EXPECT_FALSE(watch.failed(4));
    EXPECT_TRUE(watch.failed(4));  // the first failure past 5000
    EXPECT_TRUE(watch.gave_up());
    EXPECT_EQ(watch.last_port(), 4);
}

TEST_F(MachineWithoutTerminal, TheClockGivesTheLocalTimeOfDayAndMovesOn) {
    const DosTime a = machine_->dos_time();
    const DosTime b = machine_->dos_time();
    const auto hundredths = [](DosTime t) { return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths; };
    EXPECT_NE(hundredths(a), hundredths(b));  // a read with nothing new waits for the next hundredth
    EXPECT_LT((hundredths(b) - hundredths(a) + 8640000) % 8640000, 100);
}

}  // namespace
}  // namespace ks::posix::test
