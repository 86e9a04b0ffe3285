// The settings file: which files are taken and which give the defaults, locked settings
// files, and the file that write_settings leaves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "control/settings.h"
#include "support/file_library_run.h"
#include "support/keys.h"
#include "support/locked_files.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {
namespace {

// Settings is run here on its own against a simulated machine. A Scenario holds the bytes of
// ks{ks}.set, the local read_settings opens a file library on that machine and fills a
// CurrentSettings, and the tests compare its fields. Keys for a password prompt have to be queued
// before the read, which runs to its end inside one call. The write test goes the other way, from
// pending bytes to the raw file, and then reads that back.
const std::string Header = settings_header();

// The braces build the string from a list of chars, so its length is 4 even when a byte is 0. The
// casts are required, since narrowing uint8_t to char inside braces does not compile.
std::string setting_bytes(uint8_t category, uint8_t mode, uint8_t port, uint8_t serial) {
    return {static_cast<char>(category), static_cast<char>(mode), static_cast<char>(port), static_cast<char>(serial)};
}

struct Read {
    bool ok = false;
    CurrentSettings settings;
};

// read_settings on whatever settings file the scenario holds.
Read read_settings(Scenario& s) {
    Read read;
    read.settings.serial = 0x55;  // not a default, so that a failed read shows what it left
    const SimEnd end = with_file_library(s.sim, [&](FileLibrary& files) {
        Settings settings(files, read.settings);
        read.ok = settings.read_settings().ok();
    });
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(end, SimEnd::Returned);
    EXPECT_EQ(free_dos_handles(s.sim.dos()), 15);  // closed again, whatever happened
    return read;
}

TEST(Settings, WhichFilesAreRead) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nullopt: no file
        bool ok;
        // Left at zero in the refused cases, where they are not compared.
        uint8_t category = 0, mode = 0, port = 0, serial = 0;
    };
    const Case cases[] = {
        {"Epson/IBM, character mode, COM2:", Header + setting_bytes(4, 1, 5, 0xE3), true, 4, 1, 5, 0xE3},
        {"21 bytes", Header + setting_bytes(2, 2, 3, 0) + "x", true, 2, 2, 3, 0},
        {"any header but a locked one", std::string(16, 'z') + setting_bytes(1, 2, 7, 0x80), true, 1, 2, 7, 0x80},
        {"mode 0", Header + setting_bytes(3, 0, 0, 0), true, 3, 0, 0, 0},
        {"mode 7", Header + setting_bytes(3, 7, 0, 0), true, 3, 7, 0, 0},
        {"category 5", Header + setting_bytes(5, 1, 5, 0xE3), false},
        {"port 8", Header + setting_bytes(1, 1, 8, 0), false},
        {"port FFh", Header + setting_bytes(1, 1, 0xFF, 0), false},
        {"19 bytes", Header + setting_bytes(4, 1, 5, 0xE3).substr(0, 3), false},
        {"empty", std::string(), false},
        {"missing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        // With nullopt no file is created, while an empty string leaves a file of length zero.
        if (c.file) s.write_file("ks{ks}.set", *c.file);
        const Read read = read_settings(s);
        EXPECT_EQ(read.ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(category_index(read.settings.category), c.category);
        EXPECT_EQ(read.settings.mode, c.mode);
        EXPECT_EQ(read.settings.port, c.port);
        EXPECT_EQ(read.settings.serial, c.serial);
    }
}

TEST(Settings, LockedSettingsFiles) {
    // Port 6 is COM3:, as ports 4 to 7 are the serial ones.
    const std::string plain = setting_bytes(4, 1, 6, 0x43);
    {
        SCOPED_TRACE("password");
        Scenario s;
        // The password is needed twice, for the lock word and for locking the bytes, and it has to
        // be the same in both. It is typed in lower case below and must still open the file.
        s.write_file("ks{ks}.set", locked_file(password_lock_word("TYPIST"), plain, "TYPIST"));
        s.type("typist").press(bios::Enter);
        const Read read = read_settings(s);
        // Stops the test before category, a pointer, is followed after a failed read.
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.settings.category->name, std::string("Epson/IBM"));
        EXPECT_EQ(read.settings.port, 6);
        EXPECT_EQ(read.settings.serial, 0x43);
    }
    {
        SCOPED_TRACE("wrong password");
        Scenario s;
        s.write_file("ks{ks}.set", locked_file(password_lock_word("TYPIST"), plain, "TYPIST"));
        // Same length and same first four letters as the right password, so only the last two
        // letters tell them apart.
        s.type("typing").press(bios::Enter);
        EXPECT_FALSE(read_settings(s).ok);
    }
    {
        SCOPED_TRACE("built-in key 1, no prompt");
        Scenario s;
        s.write_file("ks{ks}.set", locked_file(1, plain, test_key(1)));
        const Read read = read_settings(s);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.settings.mode, 1);
        EXPECT_EQ(read.settings.port, 6);
        // Row 23 is where a password prompt would appear.
        EXPECT_EQ(s.text(23), "");
    }
}

TEST(Settings, WriteLeavesTheHeaderAndThePendingBytes) {
    Scenario s;
    s.write_file("ks{ks}.set", std::string(40, 'o'));  // emptied first
    // Starts as a failure, so success can only come from write_settings.
    Result written = Result::failure();
    with_file_library(s.sim, [&](FileLibrary& files) {
        CurrentSettings current;
        Settings settings(files, current);
        settings.set_pending(3, 1, 4, 0xE3);
        written = settings.write_settings();
    });
    EXPECT_TRUE(written.ok());
    // Compares the whole file: 20 bytes, with none of the 40 old ones left behind.
    EXPECT_EQ(s.read_file("ks{ks}.set"), Header + setting_bytes(3, 1, 4, 0xE3));

    // What was written reads back.
    const Read read = read_settings(s);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(category_index(read.settings.category), 3);
    // The reader started from 0x55, so this value came from the file.
    EXPECT_EQ(read.settings.serial, 0xE3);
}

}  // namespace
}  // namespace ks::test
