// The DOS file services over host files: paths that stay inside drive C:, sharing modes,
// the handle table, zero-byte writes, devices and raw mode, directories per drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/hostdos/host_dos.h"

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Drive C: is a directory inside a scratch directory, so that a path that escaped would land
// in the scratch directory where the test can see it.
class HostDosTest : public ::testing::Test {
protected:
    HostDosTest() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // constant. The unique name keeps parallel runs apart.
        std::string pattern = (fs::temp_directory_path() / "keystrike-hostdos-XXXXXX").string();
        outside_ = mkdtemp(pattern.data());
        // The root must exist before HostDos is built on it.
        root_ = outside_ + "/drive_c";
        fs::create_directory(root_);
        dos_ = std::make_unique<HostDos>(root_);
    }
    ~HostDosTest() override {
        // HostDos goes first, while the directory it works on still exists. Removing outside_ then
        // also clears away whatever a test let escape from drive C:.
        dos_.reset();
        fs::remove_all(outside_);
    }

    void put(const std::string& host_path, const std::string& content) {
        // Writes straight to the host, past HostDos, so names here use host separators and the
        // exact case. The temporary stream closes at the end of the statement, so the content is
        // in the file before the test goes on.
        std::ofstream(root_ + "/" + host_path, std::ios::binary) << content;
    }
    std::string get(const std::string& host_path) {
        // A file that cannot be opened reads as an empty string, so comparing with "" does not
        // prove that the file exists.
        std::ifstream in(root_ + "/" + host_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    uint16_t open_ok(const char* name, uint8_t mode) {
        const DosResult r = dos_->open(name, mode);
        // The check does not end the test; after a failure the caller goes on with whatever value
        // the result holds.
        EXPECT_TRUE(r.ok()) << name << " error " << r.error();
        return r.value;
    }
    std::string current_dir() {
        char dir[64];
        // Drive 0 stands for the current drive. The path comes back without drive letter or
        // leading backslash, so the root is the empty string.
        EXPECT_TRUE(dos_->get_current_directory(0, dir).ok());
        return dir;
    }

    std::string outside_;
    std::string root_;
    std::unique_ptr<HostDos> dos_;
};

TEST_F(HostDosTest, PathsAboveTheRootStayAtTheRoot) {
    fs::create_directory(root_ + "/SUB");
    put("SUB/IN.TXT", "in");
    const char* const names[] = {"..\\..\\ESCAPE.TXT", "C:\\..\\ESCAPE.TXT", "\\..\\..\\..\\ESCAPE.TXT",
                                 "SUB\\..\\..\\ESCAPE.TXT", "../../ESCAPE.TXT"};
    for (const char* name : names) {
        const DosResult created = dos_->create(name, 0);
        ASSERT_TRUE(created.ok()) << name;
        EXPECT_TRUE(dos_->close(created.value).ok());
        EXPECT_TRUE(fs::exists(root_ + "/ESCAPE.TXT")) << name;
        // Removed before the next name is tried, so that the exists check cannot be satisfied by
        // the file of an earlier round.
        fs::remove(root_ + "/ESCAPE.TXT");
    }
    // The scratch directory must still hold a single entry, drive_c itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);

    ASSERT_TRUE(dos_->change_directory("SUB").ok());
    ASSERT_TRUE(dos_->change_directory("..\\..\\..").ok());
    EXPECT_EQ(current_dir(), "");
    // The ".." stays at the root, where there is no directory called drive_c. A path that really
    // climbed out would find IN.TXT this way, so the error shows that it did not.
    EXPECT_EQ(dos_->open("..\\drive_c\\SUB\\IN.TXT", 0).error(), dos_error::PathNotFound);
}

TEST_F(HostDosTest, NamesMatchRegardlessOfCaseAndNewFilesKeepTheirName) {
    fs::create_directory(root_ + "/Letters");
    put("Letters/note.txt", "hello");
    const uint16_t h = open_ok("c:\\LETTERS\\NOTE.TXT", 0x00);
    // Zero-filled, so that the five bytes read are followed by a terminator and can be compared as
    // a C string.
    char buffer[8] = {};
    EXPECT_EQ(dos_->read(h, buffer, 8).value, 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_TRUE(dos_->close(h).ok());

    const DosResult created = dos_->create("Letters\\ks{ks}.set", 0);
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(dos_->close(created.value).ok());
    // The directory was matched without regard to case, but the new name must reach the host
    // exactly as given, with its lower-case letters and braces.
    EXPECT_TRUE(fs::exists(root_ + "/Letters/ks{ks}.set"));
}

TEST_F(HostDosTest, OpenAndCreateErrors) {
    fs::create_directory(root_ + "/DIR");
    EXPECT_EQ(dos_->open("MISSING.TXT", 0).error(), dos_error::FileNotFound);
    // A missing directory on the way gives a different error from a missing file in a directory
    // that exists.
    EXPECT_EQ(dos_->open("NODIR\\FILE.TXT", 0).error(), dos_error::PathNotFound);
    EXPECT_EQ(dos_->create("NODIR\\FILE.TXT", 0).error(), dos_error::PathNotFound);
    EXPECT_EQ(dos_->open("DIR", 0).error(), dos_error::AccessDenied);
    EXPECT_EQ(dos_->create("DIR", 0).error(), dos_error::AccessDenied);
    EXPECT_EQ(dos_->open("A:\\FILE.TXT", 0).error(), dos_error::PathNotFound);
    EXPECT_EQ(dos_->open("D:\\FILE.TXT", 0).error(), dos_error::PathNotFound);
    // A wildcard is not expanded by open; the name simply matches no file.
    EXPECT_EQ(dos_->open("WILD*.TXT", 0).error(), dos_error::FileNotFound);
    // Access code 3 is not a valid one. X.TXT does not exist either, so this also shows that the
    // bad mode takes precedence over the missing file.
    EXPECT_EQ(dos_->open("X.TXT", 0x03).error(), dos_error::InvalidAccess);
    if (geteuid() != 0) {  // permissions do not stop root
        put("RO.TXT", "r");
        fs::permissions(root_ + "/RO.TXT", fs::perms::owner_read);
        EXPECT_EQ(dos_->open("RO.TXT", 0x02).error(), dos_error::AccessDenied);
    }
}

// What a DOS name reaches that is not a regular file (a named pipe nobody writes to, an endless
// device, a directory) is refused at once, for reading and for creating alike.
TEST_F(HostDosTest, OnlyRegularFilesAreOpenedAndNothingWaits) {
    // Opening a pipe for reading normally blocks until a writer appears, so a HostDos that simply
    // opened it would hang the test here.
    ASSERT_EQ(mkfifo((root_ + "/PIPE.SET").c_str(), 0600), 0);
    // The link lies inside drive C: but leads to a device, so the refusal has to depend on what
    // the name resolves to.
    fs::create_symlink("/dev/zero", root_ + "/ZERO.SET");
    fs::create_directory(root_ + "/DIR.SET");
    for (const char* name : {"PIPE.SET", "ZERO.SET", "DIR.SET"}) {
        for (const uint8_t mode : {0x00, 0x40, 0x02, 0x12}) {
            EXPECT_EQ(dos_->open(name, mode).error(), dos_error::AccessDenied) << name << " mode " << int(mode);
        }
        EXPECT_EQ(dos_->create(name, 0).error(), dos_error::AccessDenied) << name;
    }
    // The refused create must not have replaced the pipe with an ordinary file.
    EXPECT_TRUE(fs::is_fifo(root_ + "/PIPE.SET"));
}

// Different host errors may share one DOS code, as EACCES and EROFS do. EIO maps to GeneralFailure
// here, while the flush test at the end expects WriteFault for it, so writing does not use this
// mapping unchanged for that error.
TEST_F(HostDosTest, ErrnoValuesMapToDosErrors) {
    // clang-format off
    const std::pair<int, uint16_t> cases[] = {
        {ENOENT, dos_error::FileNotFound},  {ENOTDIR, dos_error::PathNotFound}, {EMFILE, dos_error::TooManyOpenFiles},
        {EACCES, dos_error::AccessDenied},  {EROFS, dos_error::AccessDenied},   {ENOSPC, dos_error::DiskFull},
        {EEXIST, dos_error::FileExists},    {EBADF, dos_error::InvalidHandle},  {EIO, dos_error::GeneralFailure},
    };
    // clang-format on
    for (auto [e, dos] : cases) EXPECT_EQ(dos_error_for(e), dos) << "errno " << e;
}

// In a mode byte the low digit is the access (0 read, 1 write, 2 both) and the high digit the
// sharing. So 22h is read-write with others denied writing, and 40h is read-only with nothing
// denied.
TEST_F(HostDosTest, SharingModesRefuseConflictingHandles) {
    put("F.TXT", "x");
    struct Case {
        uint8_t first, second;
        bool allowed;
    };
    // clang-format off
    const Case cases[] = {
        {0x22, 0x40, true},    // deny write, then read-only deny none
        {0x22, 0x42, false},   // deny write, then read-write
        {0x12, 0x40, false},   // deny all, then anything
        {0x42, 0x22, false},   // an open writer, then deny write
        {0x40, 0x22, true},    // an open reader, then deny write
        {0x42, 0x42, true},    // deny none twice
        {0x02, 0x02, true},    // compatibility mode twice
        {0x40, 0x12, false},   // any open handle, then deny all
    };
    // clang-format on
    for (const Case& c : cases) {
        // The first handle stays open while the second open is tried. The conflict is tested in
        // both directions: what the first denies the second, and what the second would deny a
        // handle already open.
        const uint16_t first = open_ok("F.TXT", c.first);
        const DosResult second = dos_->open("F.TXT", c.second);
        EXPECT_EQ(second.ok(), c.allowed) << std::hex << int(c.first) << " then " << int(c.second);
        if (!c.allowed) {
            EXPECT_EQ(second.error(), dos_error::SharingViolation);
        } else if (second.ok()) {
            EXPECT_TRUE(dos_->close(second.value).ok());
        }
        // Both handles must be closed before the next case, or they would take part in its sharing
        // check.
        EXPECT_TRUE(dos_->close(first).ok());
    }
    // A file held with deny write cannot be emptied by create.
    const uint16_t held = open_ok("F.TXT", 0x22);
    // Create would truncate an existing file, which amounts to writing, so it has to respect the
    // sharing mode. The content is read back to show that nothing was cut before the refusal.
    EXPECT_EQ(dos_->create("F.TXT", 0).error(), dos_error::SharingViolation);
    EXPECT_EQ(get("F.TXT"), "x");
    EXPECT_TRUE(dos_->close(held).ok());
}

TEST_F(HostDosTest, HandleTableHoldsFifteenFilesThenFailsWithError4) {
    put("F.TXT", "x");
    std::vector<uint16_t> handles;
    // The same file is opened with deny none, 40h, so that the size of the table is the limit
    // reached and not a sharing conflict.
    for (int i = 0; i < HostDos::HandleCount - HostDos::FirstFileHandle; ++i) handles.push_back(open_ok("F.TXT", 0x40));
    EXPECT_EQ(handles.front(), HostDos::FirstFileHandle);
    EXPECT_EQ(dos_->open("F.TXT", 0x40).error(), dos_error::TooManyOpenFiles);
    EXPECT_EQ(dos_->create("NEW.TXT", 0).error(), dos_error::TooManyOpenFiles);
    // The full table has to be noticed before the host file is made; otherwise a failed create
    // would leave an empty NEW.TXT behind.
    EXPECT_FALSE(fs::exists(root_ + "/NEW.TXT"));
    EXPECT_TRUE(dos_->close(handles.back()).ok());
    EXPECT_EQ(open_ok("F.TXT", 0x40), handles.back());  // the lowest free handle again
    // The last handle was closed and then given out again under the same number, so the list is
    // valid once more and each close succeeds.
    for (uint16_t h : handles) EXPECT_TRUE(dos_->close(h).ok());
    EXPECT_EQ(dos_->close(handles.front()).error(), dos_error::InvalidHandle);
    EXPECT_EQ(dos_->read(1, nullptr, 0).error(), dos_error::InvalidHandle);  // standard devices
}

TEST_F(HostDosTest, ReadWriteSeekAndTheZeroByteWrite) {
    const DosResult created = dos_->create("F.BIN", 0);
    ASSERT_TRUE(created.ok());
    const uint16_t h = created.value;
    EXPECT_EQ(dos_->write(h, "abcdef", 6).value, 6);
    EXPECT_EQ(dos_->seek(h, SeekOrigin::End, 0).position, 6u);
    // Four back from the end at 6 is position 2, so the read that follows asks for 8 bytes and
    // gets the remaining four, "cdef".
    EXPECT_EQ(dos_->seek(h, SeekOrigin::Current, -4).position, 2u);
    char buffer[8] = {};
    EXPECT_EQ(dos_->read(h, buffer, 8).value, 4);
    EXPECT_STREQ(buffer, "cdef");
    // Reading at the end is a success with a count of zero, not an error.
    EXPECT_EQ(dos_->read(h, buffer, 8).value, 0);  // at the end
    // The position is 6, so going back 100 would make it negative. The seek must fail instead of
    // stopping at zero.
    EXPECT_FALSE(dos_->seek(h, SeekOrigin::Current, -100).ok());

    // No bytes at position 3 cut the file there; at position 10 they lengthen it.
    EXPECT_TRUE(dos_->seek(h, SeekOrigin::Start, 3).ok());
    EXPECT_EQ(dos_->write(h, "", 0).value, 0);
    // Read through the host while the handle is still open, so the cut must have reached the file
    // without waiting for close.
    EXPECT_EQ(get("F.BIN"), "abc");
    EXPECT_TRUE(dos_->seek(h, SeekOrigin::Start, 10).ok());
    EXPECT_TRUE(dos_->write(h, "", 0).ok());
    EXPECT_EQ(fs::file_size(root_ + "/F.BIN"), 10u);
    dos_->flush_buffers();
    EXPECT_TRUE(dos_->close(h).ok());

    // Access modes: a read-only handle cannot write, a write-only one cannot read.
    const uint16_t reader = open_ok("F.BIN", 0x00);
    // The access mode is checked by HostDos call by call: the handle itself is valid, so the error
    // is AccessDenied and not InvalidHandle.
    EXPECT_EQ(dos_->write(reader, "x", 1).error(), dos_error::AccessDenied);
    const uint16_t writer = open_ok("F.BIN", 0x01);
    EXPECT_EQ(dos_->read(writer, buffer, 1).error(), dos_error::AccessDenied);
    EXPECT_TRUE(dos_->close(reader).ok());
    EXPECT_TRUE(dos_->close(writer).ok());
}

TEST_F(HostDosTest, DeviceInformationAndRawMode) {
    std::string printed;
    // The device is a callback that receives the bytes and returns how many it took. It refers to
    // the local string printed, which collects the output of both writes below.
    dos_->add_character_device("PRN", [&](const uint8_t* b, uint16_t n) {
        printed.append(reinterpret_cast<const char*>(b), n);
        return n;
    });
    put("F.TXT", "x");
    const uint16_t file = open_ok("F.TXT", 0x02);
    // Bit 40h means not yet written, and the low bits hold the drive number, 2 for C:. The write
    // below clears 40h and leaves 0002h.
    EXPECT_EQ(dos_->get_device_info(file).value, 0x0042);  // drive C:, not yet written
    EXPECT_EQ(dos_->write(file, "y", 1).value, 1);
    EXPECT_EQ(dos_->get_device_info(file).value, 0x0002);
    // Raw mode applies to devices only, so setting it on a disk file is refused.
    EXPECT_EQ(dos_->set_device_info(file, 0x20).error(), dos_error::InvalidFunction);

    // A device is recognized by its base name whatever the case, directory or extension, so this
    // opens PRN. The check further down confirms that no file prn.dat was made.
    const uint16_t prn = open_ok("c:\\.\\prn.dat", 0x01);
    EXPECT_EQ(dos_->get_device_info(prn).value & 0xA0, 0x80);  // a device, cooked
    EXPECT_EQ(dos_->write(prn,
                          "ab\x1A"
                          "cd",
                          5)
                  .value,
              2);  // cooked output ends at 1Ah
    // Bit 80h marks a device and 20h raw mode. From here on 1Ah is an ordinary byte, and the write
    // below passes all three bytes on.
    ASSERT_TRUE(dos_->set_device_info(prn, 0x80 | 0x20).ok());
    EXPECT_EQ(dos_->get_device_info(prn).value & 0xA0, 0xA0);
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // 'c' and 'd' are such digits.
    EXPECT_EQ(dos_->write(prn,
                          "\x1A"
                          "cd",
                          3)
                  .value,
              3);
    // "ab" comes from the cooked write, which dropped its 1Ah and the rest; the 1Ah and "cd" come
    // from the raw one.
    EXPECT_EQ(printed,
              "ab\x1A"
              "cd");
    EXPECT_FALSE(fs::exists(root_ + "/prn.dat"));

    const uint16_t nul = open_ok("NUL", 0x02);
    // Bit 80h marks a device and 04h the NUL device. NUL accepts all bytes and reports them as
    // written.
    EXPECT_EQ(dos_->get_device_info(nul).value, 0x0084);
    EXPECT_EQ(dos_->write(nul, "abc", 3).value, 3);
    for (uint16_t h : {file, prn, nul}) EXPECT_TRUE(dos_->close(h).ok());
}

TEST_F(HostDosTest, CurrentDirectoryPerDrive) {
    fs::create_directories(root_ + "/letters/old");
    EXPECT_EQ(current_dir(), "");
    ASSERT_TRUE(dos_->change_directory("C:\\LETTERS\\OLD").ok());
    // The directories are lower case on the host, but DOS reports them in capitals.
    EXPECT_EQ(current_dir(), "LETTERS\\OLD");
    ASSERT_TRUE(dos_->change_directory("..").ok());
    EXPECT_EQ(current_dir(), "LETTERS");
    put("letters/old/a.txt", "a");
    const uint16_t h = open_ok("OLD\\A.TXT", 0);  // relative to the current directory
    EXPECT_TRUE(dos_->close(h).ok());
    EXPECT_EQ(dos_->change_directory("NOWHERE").error(), dos_error::PathNotFound);
    EXPECT_EQ(dos_->change_directory("A:\\").error(), dos_error::PathNotFound);
    // Neither failed change may have moved the current directory.
    EXPECT_EQ(current_dir(), "LETTERS");

    char dir[64];
    // In this call 0 is the current drive, 1 is A: and 3 is C:. Only C: exists here, so the drives
    // on either side of those numbers are refused.
    EXPECT_TRUE(dos_->get_current_directory(3, dir).ok());
    EXPECT_EQ(dos_->get_current_directory(1, dir).error(), dos_error::InvalidDrive);
    EXPECT_EQ(dos_->get_current_directory(4, dir).error(), dos_error::InvalidDrive);
    EXPECT_EQ(dos_->current_drive(), HostDos::DriveC);
    // This call counts from 0 for A:, unlike the one above. Selecting A: still returns the number
    // of logical drives but leaves C: current.
    EXPECT_EQ(dos_->select_drive(0), HostDos::LogicalDrives);
    EXPECT_EQ(dos_->current_drive(), HostDos::DriveC);

    // A current directory that has gone cannot be reported.
    fs::remove_all(root_ + "/letters");
    EXPECT_EQ(dos_->get_current_directory(0, dir).error(), dos_error::InvalidDrive);
}

// A process may stand in a directory that has been deleted: drive C: is then gone, though the
// directory can still be stat()ed through the process.
TEST_F(HostDosTest, ADriveRootDeletedUnderTheProcessIsAnInvalidDrive) {
    // Noted before the process moves, since the working directory belongs to the whole process and
    // must be restored for the tests that follow.
    const std::string here = fs::current_path().string();
    fs::create_directory(root_ + "/gone");
    ASSERT_EQ(chdir((root_ + "/gone").c_str()), 0);
    fs::remove(root_ + "/gone");
    // The relative root "." now names the deleted directory the process stands in.
    HostDos dos(".");
    char dir[64];
    EXPECT_EQ(dos.get_current_directory(0, dir).error(), dos_error::InvalidDrive);
    EXPECT_FALSE(dos.open("KS{KS}.SET", 0).ok());
    // The checks before this are EXPECTs, so a failed one does not skip the way back.
    ASSERT_EQ(chdir(here.c_str()), 0);
}

// DOS file positions are 32 bits: a larger host file shows its first 4 GiB - 1 bytes.
TEST_F(HostDosTest, AFileOfMoreThan4GiBEndsAt4GiBMinus1) {
    put("big", "first bytes");
    // Lengthens the file to 5 GiB without writing the data. The LL suffix matters: 5 << 30 does
    // not fit in a 32-bit int.
    ASSERT_EQ(truncate((root_ + "/big").c_str(), 5LL << 30), 0);
    const uint16_t h = open_ok("BIG", 0);
    const DosSeekResult end = dos_->seek(h, SeekOrigin::End, 0);
    ASSERT_TRUE(end.ok());
    EXPECT_EQ(end.position, 0xFFFFFFFFu);
    // Offsets from the end count from the capped size, not from the real one: 20 bytes back is
    // FFFFFFEBh.
    EXPECT_EQ(dos_->seek(h, SeekOrigin::End, -20).position, 0xFFFFFFFFu - 20);
    EXPECT_EQ(dos_->seek(h, SeekOrigin::Start, 0).position, 0u);
    char bytes[11];
    EXPECT_EQ(dos_->read(h, bytes, 11).value, 11);
    // Eleven bytes fill the buffer with no room for a terminator, so the length is given
    // explicitly.
    EXPECT_EQ(std::string(bytes, 11), "first bytes");
    EXPECT_TRUE(dos_->close(h).ok());
}

TEST_F(HostDosTest, AWriteWhoseFlushFailsIsAFailedWrite) {
    put("file", "");
    const uint16_t h = open_ok("FILE", 2);
    // Static, so that the lambdas can count in it without capturing anything.
    static int syncs = 0;
    dos_->set_sync([](int) {
        ++syncs;
        errno = EIO;
        return -1;
    });
    // The bytes may have been written, but since the sync reports failure the caller must see an
    // error and not a count of 3.
    EXPECT_EQ(dos_->write(h, "abc", 3).error(), dos_error::WriteFault);
    dos_->set_sync([](int) {
        ++syncs;
        errno = ENOSPC;
        return -1;
    });
    // The cause is taken from errno: a full disk keeps its own error code and does not become
    // WriteFault.
    EXPECT_EQ(dos_->write(h, "abc", 3).error(), dos_error::DiskFull);
    dos_->set_sync([](int) {
        ++syncs;
        return 0;
    });
    EXPECT_EQ(dos_->write(h, "abc", 3).value, 3);
    // One sync for each of the three writes, counted before close so that closing cannot add to
    // it.
    EXPECT_EQ(syncs, 3);
    EXPECT_TRUE(dos_->close(h).ok());
}

}  // namespace
}  // namespace ks::test
