// File records against real files on drive C:: every disposition, append, reads across and
// at the end, writes and the zero-byte write, closing, names, sharing, devices and raw mode.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "files/file_library.h"
#include "support/file_library_run.h"
#include "support/scenario.h"

namespace ks::test {
namespace {

using namespace file_mode;

// Runs the file library inside the sim against real files and checks both sides of each call: the
// fields the library leaves in the FileRecord, and the file as the host sees it. A record is
// opened, then the caller sets count and position before a read or write, and the library reports
// back through transferred, position and size. Closing returns the handle to NoHandle. Device
// records take another path, without a handle, to an attached writer. The open tests also compare
// the free DOS handles with this constant, the number free when nothing is open, so a leaked
// handle shows up.
constexpr int AllFileHandles = 15;

TEST(FileOpen, MissingFileWithEachDisposition) {
    struct Case {
        uint8_t disposition;
        ErrorCode code;  // 0: the open succeeds
    };
    const Case cases[] = {
        {OpenExisting, error_code::FileNotFound}, {OpenOrCreate, 0}, {CreateNew, 0}, {CreateOrEmpty, 0}};
    for (const Case& c : cases) {
        Scenario s;
        FileRecord record = file_record("NEW.TXT", c.disposition);
        // A leftover position that a successful open has to reset to 0.
        record.position = 99;
        const SimEnd end = with_file_library(s.sim, [&](FileLibrary& files) {
            const Result opened = files.file_open(record);
            EXPECT_EQ(opened.failed() ? opened.code() : 0, c.code);
            if (opened.ok()) {
                EXPECT_NE(record.handle, NoHandle);
                EXPECT_EQ(record.size, 0u);
                EXPECT_EQ(record.position, 0u);
                EXPECT_TRUE(files.file_close(record).ok());
            }
        });
        EXPECT_EQ(end, SimEnd::Returned);
        SCOPED_TRACE(int(c.disposition));
        EXPECT_EQ(record.handle, NoHandle);
        // The failing disposition must not create the file as a side effect, while the other three
        // leave an empty one.
        EXPECT_EQ(s.read_file("NEW.TXT").has_value(), c.code == 0);
        if (c.code == 0) {
            EXPECT_EQ(*s.read_file("NEW.TXT"), "");
        }
        EXPECT_EQ(free_dos_handles(s.sim.dos()), AllFileHandles);
    }
}

// The same dispositions on a file of five bytes. CreateOrEmpty reports size 0 because the content
// is gone by the time the open returns. Append changes just the starting position, from 0 to the
// size 5.
TEST(FileOpen, ExistingFileWithEachDisposition) {
    struct Case {
        uint8_t mode;
        ErrorCode code;
        uint32_t size, position;
        std::string left;  // the file afterwards
    };
    // clang-format off
    const Case cases[] = {
        {OpenExisting, 0, 5, 0, "hello"},
        {OpenOrCreate, 0, 5, 0, "hello"},
        {CreateNew, error_code::FileExists, 0, 0, "hello"},  // untouched and closed
        {CreateOrEmpty, 0, 0, 0, ""},                         // emptied
        {OpenExisting | Append, 0, 5, 5, "hello"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Scenario s;
        s.write_file("OLD.TXT", "hello");
        FileRecord record = file_record("OLD.TXT", c.mode);
        with_file_library(s.sim, [&](FileLibrary& files) {
            const Result opened = files.file_open(record);
            EXPECT_EQ(opened.failed() ? opened.code() : 0, c.code);
            // After a failed open there is nothing for the caller to close. The checks after the
            // run show that the library itself gave back the handle and left NoHandle in the
            // record.
            if (opened.failed()) return;
            EXPECT_EQ(record.size, c.size);
            EXPECT_EQ(record.position, c.position);
            EXPECT_EQ(record.transferred, 0);
            EXPECT_TRUE(files.file_close(record).ok());
        });
        EXPECT_EQ(record.handle, NoHandle);
        EXPECT_EQ(s.read_file("OLD.TXT"), c.left);
        EXPECT_EQ(free_dos_handles(s.sim.dos()), AllFileHandles);
    }
}

// Append makes the open leave the position at 4, behind "one ". The write therefore needs no
// position from the caller, and the size grows to 4 + 3 = 7.
TEST(FileOpen, AppendedWriteLandsAtTheEnd) {
    Scenario s;
    s.write_file("LOG.TXT", "one ");
    uint8_t text[] = {'t', 'w', 'o'};
    FileRecord record = file_record("LOG.TXT", OpenOrCreate | Append, 0, text);
    with_file_library(s.sim, [&](FileLibrary& files) {
        // ASSERT_TRUE returns from the lambda and not from the test, so the checks after the run
        // are still made when the open fails.
        ASSERT_TRUE(files.file_open(record).ok());
        record.count = 3;
        EXPECT_TRUE(files.file_write(record).ok());
        EXPECT_EQ(record.size, 7u);
        EXPECT_TRUE(files.file_close(record).ok());
    });
    EXPECT_EQ(s.read_file("LOG.TXT"), "one two");
}

TEST(FileOpen, InvalidNamesFailBeforeDosIsAsked) {
    Scenario s;
    std::filesystem::create_directory(s.path("SUB"));
    PathPrefixTable table;
    const char prefix[] = "C:\\SUB\\";
    // Copies the seven characters of the prefix without their NUL; the entry's length field says
    // where the text ends.
    std::copy(prefix, prefix + 7, table.at(2).text.begin());
    table.at(2).length = 7;
    struct Case {
        const char* name;
        uint8_t selector;
        ErrorCode code;
    };
    // clang-format off
    const Case cases[] = {
        {"SUB\\", 0, error_code::InvalidFileName},       // ends in a backslash
        {"NEW.TXT", 3, error_code::InvalidFileName},     // no entry 3
        {"X:\\ELSE\\NEW.TXT", 2, 0},                     // only the base name follows the prefix
        {"NEW2.TXT", 1, 0},                              // entry 1 is empty: the current directory
    };
    // clang-format on
    with_file_library(
        s.sim,
        [&](FileLibrary& files) {
            for (const Case& c : cases) {
                // CreateNew fails on a file that is already there, so a success also shows that no
                // earlier case had created that name.
                FileRecord record = file_record(c.name, CreateNew);
                record.path_selector = c.selector;
                const Result opened = files.file_open(record);
                EXPECT_EQ(opened.failed() ? opened.code() : 0, c.code) << c.name;
                if (opened.ok()) {
                    EXPECT_TRUE(files.file_close(record).ok());
                }
                EXPECT_EQ(record.handle, NoHandle);
            }
        },
        &table);
    // The drive and directory in "X:\ELSE\NEW.TXT" are dropped and entry 2 is put before the base
    // name, which makes it C:\SUB\NEW.TXT.
    EXPECT_TRUE(s.read_file("SUB/NEW.TXT").has_value());
    EXPECT_TRUE(s.read_file("NEW2.TXT").has_value());
    // One entry in SUB means the two refused names left nothing behind there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.path("SUB")), {}), 1);
}

// Below version 3 the library clears the sharing bits in the record itself, so the caller sees
// access 0 and a second open succeeds. From version 3 on the bits stay and the first open shuts
// the second out.
TEST(FileOpen, SharingBitsAreClearedBelowDos3) {
    for (const uint8_t major : {2, 3}) {
        SCOPED_TRACE(int(major));
        Scenario s;
        s.sim.version = {major, 10};
        s.write_file("F.TXT", "x");
        FileRecord first = file_record("F.TXT", OpenExisting, file_access::DenyAll | file_access::DenyWrite);
        FileRecord second = file_record("F.TXT", OpenExisting);
        with_file_library(s.sim, [&](FileLibrary& files) {
            ASSERT_TRUE(files.file_open(first).ok());
            const Result again = files.file_open(second);
            if (major < 3) {
                EXPECT_EQ(first.access, 0);
                EXPECT_TRUE(again.ok());
            } else {
                EXPECT_EQ(first.access, file_access::DenyAll | file_access::DenyWrite);
                // The sharing refusal reaches the caller as FileNotFound, although the file
                // exists.
                EXPECT_EQ(again.code(), error_code::FileNotFound);
            }
            (void)files.file_close(second);
            EXPECT_TRUE(files.file_close(first).ok());
        });
    }
}

TEST(FileRead, AcrossAndAtTheEnd) {
    Scenario s;
    s.write_file("DATA.BIN", "0123456789");
    std::array<uint8_t, 8> buffer{};
    FileRecord record = file_record("DATA.BIN", OpenExisting, file_access::ReadOnly, buffer.data());
    with_file_library(s.sim, [&](FileLibrary& files) {
        ASSERT_TRUE(files.file_open(record).ok());
        record.count = 4;
        // The caller chooses where to read by setting the position. Four bytes from 2 are "2345",
        // and the read moves the position on to 6.
        record.position = 2;
        EXPECT_TRUE(files.file_read(record).ok());
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "2345");
        EXPECT_EQ(record.transferred, 4);
        EXPECT_EQ(record.position, 6u);

        record.count = 8;  // across the end: what there is, then End of File
        // Eight bytes are asked for at position 6 of ten. The four that exist are delivered
        // together with EndOfFile, so a caller has to look at transferred before treating that
        // code as "no data".
        const Result across = files.file_read(record);
        EXPECT_EQ(across.code(), error_code::EndOfFile);
        EXPECT_EQ(record.transferred, 4);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "6789");
        EXPECT_EQ(record.position, 10u);

        // With the position already at the end, the code is the same but transferred is 0, which
        // tells this case from the one before.
        const Result at_end = files.file_read(record);
        EXPECT_EQ(at_end.code(), error_code::EndOfFile);
        EXPECT_EQ(record.transferred, 0);
        EXPECT_EQ(record.position, 10u);
        EXPECT_TRUE(files.file_close(record).ok());
    });
}

TEST(FileWrite, FullWriteFlushesAndZeroByteWriteSetsTheLength) {
    Scenario s;
    uint8_t text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    FileRecord record = file_record("OUT.TXT", CreateOrEmpty, 0, text);
    with_file_library(s.sim, [&](FileLibrary& files) {
        ASSERT_TRUE(files.file_open(record).ok());
        const unsigned flushes = s.sim.buffer_flushes();
        record.count = 6;
        EXPECT_TRUE(files.file_write(record).ok());
        EXPECT_EQ(record.transferred, 6);
        EXPECT_EQ(record.position, 6u);
        EXPECT_EQ(record.size, 6u);
        // A write flushes the buffers once, so the bytes can be read from the host while the
        // record is still open.
        EXPECT_EQ(s.sim.buffer_flushes(), flushes + 1);
        EXPECT_EQ(s.read_file("OUT.TXT"), "abcdef");

        // With a count of 0 nothing is copied and the file's length becomes the position: 2 cuts
        // "abcdef" to "ab", and 4 then makes it longer again.
        record.count = 0;
        record.position = 2;  // cuts the file
        EXPECT_TRUE(files.file_write(record).ok());
        EXPECT_EQ(record.size, 2u);
        EXPECT_EQ(s.read_file("OUT.TXT"), "ab");
        record.position = 4;  // and lengthens it
        EXPECT_TRUE(files.file_write(record).ok());
        EXPECT_EQ(record.size, 4u);
        EXPECT_EQ(record.position, 4u);
        // Just the length is compared, as DOS does not define the content of bytes gained this
        // way.
        EXPECT_EQ(s.read_file("OUT.TXT")->size(), 4u);
        EXPECT_TRUE(files.file_close(record).ok());
    });
    EXPECT_EQ(record.buffer, text);
}

TEST(FileWrite, AReadOnlyRecordPassesTheDosErrorOn) {
    Scenario s;
    s.write_file("RO.TXT", "keep");
    uint8_t text[] = {'x'};
    FileRecord record = file_record("RO.TXT", OpenExisting, file_access::ReadOnly, text);
    with_file_library(s.sim, [&](FileLibrary& files) {
        ASSERT_TRUE(files.file_open(record).ok());
        record.count = 1;
        const unsigned flushes = s.sim.buffer_flushes();
        // The open succeeds, since reading is allowed; the refusal comes with the write, and DOS's
        // own code is handed on unchanged.
        EXPECT_EQ(files.file_write(record).code(), dos_error::AccessDenied);
        EXPECT_EQ(s.sim.buffer_flushes(), flushes + 1);  // flushed whatever the outcome
        EXPECT_TRUE(files.file_close(record).ok());
    });
    EXPECT_EQ(s.read_file("RO.TXT"), "keep");
}

// A character device in cooked mode stops at 1Ah: the library switches it to raw mode and
// writes the rest; a device that still takes too little is tried once more, then 14h.
TEST(FileWrite, CookedDeviceGoesRawAndAShortDeviceFailsWithDiskFull) {
    Scenario s;
    std::string printed;
    unsigned refuse_last = 0;
    s.sim.dos().add_character_device("PRN", [&](const uint8_t* b, uint16_t n) {
        // Takes all but the last refuse_last bytes of each call, and nothing when the call is no
        // longer than that. The returned count is how the library learns that a write fell short.
        const uint16_t taken = static_cast<uint16_t>(n > refuse_last ? n - refuse_last : 0);
        printed.append(reinterpret_cast<const char*>(b), taken);
        return taken;
    });
    uint8_t bytes[] = {'a', 'b', 0x1A, 'c', 'd'};
    FileRecord record = file_record("PRN", OpenOrCreate, 0, bytes);
    with_file_library(s.sim, [&](FileLibrary& files) {
        ASSERT_TRUE(files.file_open(record).ok());
        record.count = 5;
        EXPECT_TRUE(files.file_write(record).ok());
        // Each byte arrives once: after the stop at 1Ah the library sends the remainder and does
        // not start over.
        EXPECT_EQ(printed, std::string("ab\x1A"
                                       "cd",
                                       5));
        EXPECT_EQ(record.transferred, 5);
        EXPECT_EQ(record.position, 5u);
        // Sending the remainder must not show in the record: count and buffer are as the caller
        // set them, so the record can be used for the next write.
        EXPECT_EQ(record.count, 5);
        EXPECT_EQ(record.buffer, bytes);

        printed.clear();
        refuse_last = 1;
        record.position = 0;
        EXPECT_EQ(files.file_write(record).code(), error_code::DiskFull);
        // The device takes four of the five bytes each time. The second try starts again at the
        // first byte, so "ab", 1Ah and 'c' arrive twice, 8 bytes in all, before DiskFull is
        // returned.
        EXPECT_EQ(printed, std::string("ab\x1A"
                                       "c"
                                       "ab\x1A"
                                       "c",
                                       8));  // tried twice
        EXPECT_TRUE(files.file_close(record).ok());
    });
}

// Closing fails with CloseError both for a record that was never opened and for one already
// closed, so a second close is reported and not passed over.
TEST(FileClose, ARecordThatIsNotOpen) {
    Scenario s;
    s.write_file("F.TXT", "x");
    FileRecord never = file_record("F.TXT", OpenExisting);
    FileRecord twice = file_record("F.TXT", OpenExisting);
    with_file_library(s.sim, [&](FileLibrary& files) {
        EXPECT_EQ(files.file_close(never).code(), error_code::CloseError);
        ASSERT_TRUE(files.file_open(twice).ok());
        EXPECT_TRUE(files.file_close(twice).ok());
        EXPECT_EQ(twice.handle, NoHandle);
        EXPECT_EQ(files.file_close(twice).code(), error_code::CloseError);
    });
}

// Notes the port and count of the record it is handed and reports success. The initial -1 shows
// that no call came. It leaves the record alone, so a change in position or transferred would have
// to come from the library.
struct RecordingWriter final : DeviceWriter {
    Result device_write(FileRecord& record) override {
        port = record.port;
        count = record.count;
        return Result::success();
    }
    int port = -1;
    int count = -1;
};

TEST(DeviceRecord, OpensAtOnceAndWritesGoToTheDeviceWriter) {
    Scenario s;
    uint8_t bytes[] = {'x', 'y'};
    FileRecord printer;
    printer.mode = Device;
    printer.port = 5;
    printer.buffer = bytes;
    printer.count = 2;
    RecordingWriter writer;
    with_file_library(s.sim, [&](FileLibrary& files) {
        EXPECT_TRUE(files.file_open(printer).ok());
        // Opening a device record succeeds without taking a DOS handle, so NoHandle does not mean
        // here that the open failed.
        EXPECT_EQ(printer.handle, NoHandle);
        const Result unattached = files.file_write(printer);
        EXPECT_TRUE(unattached.failed());
        // Without a writer attached the write fails, yet its code is None. A caller has to ask
        // failed() and cannot go by the code alone.
        EXPECT_EQ(unattached.code(), error_code::None);
        files.set_device_writer(&writer);
        EXPECT_TRUE(files.file_write(printer).ok());
    });
    EXPECT_EQ(writer.port, 5);
    EXPECT_EQ(writer.count, 2);
    // Unlike a file write, a successful device write leaves position and transferred at 0.
    EXPECT_EQ(printer.position, 0u);
    EXPECT_EQ(printer.transferred, 0);
}

}  // namespace
}  // namespace ks::test
