// A port wired to a file: bytes appended to what the file holds, the printer always ready,
// and a file that cannot be written timing out instead of losing bytes unseen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/posix/ports/file_channel.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

TEST(FilePrinter, AppendsEveryByteAndIsAlwaysReady) {
    TempDir dir;
    dir.write("out.prn", "old\n");
    FileChannel lpt(dir.file("out.prn"));
    EXPECT_TRUE(printer_ready(lpt.printer_status()));
    for (char c : std::string("new\r\n"))
        EXPECT_EQ(lpt.printer_print(static_cast<uint8_t>(c)) & printer_status::TimeOut, 0);
    FileChannel com(dir.file("out.prn"));
    EXPECT_EQ(com.serial_init(0xE3).line & serial_line::TimeOut, 0);
    EXPECT_EQ(com.serial_send(0) & serial_line::TimeOut, 0);
    EXPECT_EQ(dir.read("out.prn"), std::string("old\nnew\r\n\0", 10));
}

TEST(FilePrinter, IsNotCreatedUntilABytePrintsAndAFileThatCannotBeWrittenTimesOut) {
    TempDir dir;
    {
        FileChannel idle(dir.file("never.prn"));
        idle.printer_status();
    }
    EXPECT_FALSE(dir.exists("never.prn"));
    FileChannel missing_dir(dir.file("no/such/dir.prn"));
    EXPECT_TRUE(missing_dir.printer_print('x') & printer_status::TimeOut);
    EXPECT_TRUE(missing_dir.serial_send('x') & serial_line::TimeOut);
}

TEST(FilePrinter, APipeWithoutAReaderTimesOutInsteadOfHanging) {
    // A named pipe stands in for a program that takes the bytes; while nothing reads it the
    // printer times out (the user gets the busy prompt), and once a reader is there it prints.
    TempDir dir;
    const std::string fifo = dir.file("pipe.prn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FileChannel lpt(fifo);
    EXPECT_TRUE(lpt.printer_print('x') & printer_status::TimeOut);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(lpt.printer_print('y') & printer_status::TimeOut, 0);
    char got = 0;
    EXPECT_EQ(::read(reader, &got, 1), 1);
    EXPECT_EQ(got, 'y');
    ::close(reader);
}

}  // namespace
}  // namespace ks::posix::test
