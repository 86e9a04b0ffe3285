// Locked settings files made outside the program (tests/data/locked, from the file format by
// make_fixtures.py): each opens with the key it was locked with, wherever that key is
// configured, and is refused with any other, which leaves the default settings.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "control/program.h"
#include "control/program_config.h"
#include "files/file_library.h"
#include "support/file_library_run.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {
namespace {

std::string fixture(const char* name) {
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/locked/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The status screen the program shows once it waits in the typing run, with the file as its
// settings file and the password (if any) typed at the prompt; the whole screen as text.
std::string status_after_start(const std::string& file, const ProgramConfig& config, std::string_view password) {
    Scenario s;
    s.write_file(SettingsName, file);
    s.type(password);
    if (!password.empty()) s.press(bios::Enter);
    EXPECT_EQ(s.sim.run([&](Machine& machine) { keystrike_main(machine, config); }), SimEnd::WaitingForKey);
    std::string screen;
    for (int r = 0; r < SimMachine::Rows; ++r) screen += row_trimmed(s.sim, r) + "\n";
    return screen;
}

ProgramConfig with_key_byte_changed(int key, int index) {
    ProgramConfig config;
    uint8_t* bytes = key == 1 ? config.built_in_keys.key1.data() : config.built_in_keys.key2.data();
    bytes[index] ^= 0x01;
    return config;
}

// The plain bytes after the header, read through the file library with the given keys.
std::string body_read_with(const std::string& file, const BuiltInKeys& keys) {
    Scenario s;
    s.write_file("locked.dat", file);
    std::string body(file.size() - 16, '\0');
    const SimEnd end = with_file_library(s.sim, [&](FileLibrary& files) {
        files.set_built_in_keys(keys);
        FileRecord record = file_record("LOCKED.DAT", file_mode::OpenExisting, file_access::ReadOnly,
                                        reinterpret_cast<uint8_t*>(body.data()));
        ASSERT_TRUE(files.file_open(record).ok());
        record.position = 16;
        record.count = static_cast<uint16_t>(body.size());
        EXPECT_TRUE(files.file_read(record).ok());
        EXPECT_TRUE(files.file_close(record).ok());
    });
    EXPECT_EQ(end, SimEnd::Returned);
    return body;
}

constexpr std::string_view Trailer = "-- made by make_fixtures.py --";

struct BuiltInCase {
    int key;
    const char* file;
    const char* category;
    const char* port;
};
constexpr BuiltInCase BuiltInCases[] = {
    {1, "builtin1.set", "Diablo and Compatibles", "COM2:"},
    {2, "builtin2.set", "NEC SpinWriters", "COM3:"},
};

TEST(LockedFixtures, TheDefaultBuiltInKeysOpenFilesLockedWithThemElsewhere) {
    for (const BuiltInCase& c : BuiltInCases) {
        SCOPED_TRACE(c.file);
        const std::string screen = status_after_start(fixture(c.file), ProgramConfig{}, "");
        EXPECT_NE(screen.find(c.category), std::string::npos) << screen;
        EXPECT_NE(screen.find(c.port), std::string::npos) << screen;
        EXPECT_EQ(body_read_with(fixture(c.file), DefaultBuiltInKeys).substr(4), Trailer);
    }
}

TEST(LockedFixtures, AnyOtherKeyValueReadsSomethingElse) {
    for (const BuiltInCase& c : BuiltInCases) {
        const std::string file = fixture(c.file);
        const std::string right = status_after_start(file, ProgramConfig{}, "");
        const int length = c.key == 1 ? 8 : 10;
        for (int index = 0; index < length; ++index) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " byte " << index);
            const ProgramConfig wrong = with_key_byte_changed(c.key, index);
            // The settings reader deciphers four bytes, with the key's first four characters.
            if (index < 4) {
                EXPECT_NE(status_after_start(file, wrong, ""), right);
            }
            EXPECT_NE(body_read_with(file, wrong.built_in_keys).substr(4), Trailer);
        }
    }
}

TEST(LockedFixtures, PasswordLockedFileOpensWithItsPasswordOnly) {
    const std::string file = fixture("password.set");
    const std::string right = status_after_start(file, ProgramConfig{}, "typewriter");  // small letters count
    EXPECT_NE(right.find("Epson/IBM"), std::string::npos) << right;
    EXPECT_NE(right.find("COM1:"), std::string::npos) << right;
    for (std::string_view wrong : {"TYPEWRITE", "TYPEWRITERS", "TYPEWRITES"}) {
        const std::string screen = status_after_start(file, ProgramConfig{}, wrong);
        EXPECT_NE(screen.find("Dos Text Printer"), std::string::npos) << wrong << "\n" << screen;  // the defaults
    }
}

}  // namespace
}  // namespace ks::test
