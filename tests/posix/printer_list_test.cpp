// keystrike --list-printers against a fake device tree (device files and the kernel's sysfs
// entries as plain files), and as the binary sees the real machine.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "machine/posix/ports/device_access.h"
#include "machine/posix/printer_list.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

namespace fs = std::filesystem;

TEST(PrinterList, MakerAndModelFromTheDeviceId) {
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"MFG:EPSON;CMD:ESCPL2,BDC;MDL:LX-350;CLS:PRINTER;DES:EPSON LX-350;", "EPSON LX-350"},
        {"MANUFACTURER:Star;COMMAND SET:ESC/P;MODEL:Star NX-1001;", "Star NX-1001"},  // the maker once
        {" MFG:OKI DATA CORP; MDL:ML320", "OKI DATA CORP ML320"},
        {"MDL:Model Only;", "Model Only"},
        {"CLS:PRINTER;", ""},
        {"", ""},
    };
    // clang-format on
    for (const auto& [id, expected] : cases) EXPECT_EQ(maker_and_model(id), expected) << id;
}

class FakeTree : public ::testing::Test {
protected:
    // A device file: a plain file with the owner, group and mode a device would have.
    void device(const std::string& name, const char* group_name, mode_t mode) {
        const std::string path = tree_.file("dev/" + name);
        tree_.write("dev/" + name, "");
        const group* g = getgrnam(group_name);
        ASSERT_NE(g, nullptr) << group_name;
        ASSERT_EQ(chown(path.c_str(), 0, g->gr_gid), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    gid_t gid_of(const std::string& name) {
        struct stat st {};
        stat(tree_.file("dev/" + name).c_str(), &st);
        return st.st_gid;
    }
    std::string listed(const Credentials& who) {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        print_printer_list(out, device_printers({tree_.file("dev"), tree_.file("sys")}, who));
        std::fclose(out);
        std::string result(text, size);
        std::free(text);
        return result;
    }

    TempDir tree_;
};

TEST_F(FakeTree, ListsPrintersAndSerialPortsWithWhoMayOpenThem) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the fake devices the groups lp and dialout needs root";
    device("usb/lp0", "lp", 0660);
    device("usb/lp10", "lp", 0660);
    device("usb/lp2", "lp", 0660);
    device("lp0", "lp", 0660);
    device("lpfoo", "lp", 0660);       // not a numbered device
    device("ttyS0", "dialout", 0660);  // a UART
    device("ttyS1", "dialout", 0660);  // none behind it
    device("ttyS2", "dialout", 0660);  // not known to the kernel at all
    device("ttyUSB0", "dialout", 0660);
    device("ttyACM0", "dialout", 0666);
    device("tty1", "tty", 0620);  // a console, not a port
    tree_.write("sys/class/usbmisc/lp0/device/ieee1284_id", "MFG:EPSON;CMD:ESCPL2;MDL:LX-350;CLS:PRINTER;\n");
    tree_.write("sys/class/usbmisc/lp2/device/ieee1284_id", "MANUFACTURER:Star;MODEL:Star NX-1001;");
    tree_.write("sys/class/tty/ttyS0/type", "4\n");
    tree_.write("sys/class/tty/ttyS1/type", "0\n");
    // A USB serial adapter: the tty's device is the adapter's port, under the interface, under
    // the USB device that knows maker and product.
    tree_.write("sys/devices/usb1/1-1/manufacturer", "FTDI\n");
    tree_.write("sys/devices/usb1/1-1/product", "FT232R USB UART\n");
    fs::create_directories(tree_.file("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0"));
    fs::create_directories(tree_.file("sys/class/tty/ttyUSB0"));
    fs::create_directory_symlink(tree_.file("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0"),
                                 tree_.file("sys/class/tty/ttyUSB0/device"));

    // A user in the printers' group and not in the serial ports' one.
    Credentials alice;
    alice.uid = 54321;
    alice.gid = 54321;
    alice.groups = {gid_of("lp0")};
    alice.user = "alice";
    const std::string serial_group = group_name(gid_of("ttyS0"));
    const std::string join = "you may not open it; join the group " + serial_group + " (sudo usermod -aG " +
                             serial_group + " alice, then log in again)";
    const std::string printers =
        "/dev/usb/lp0  USB printer (EPSON LX-350): ready, wire it with --lpt1 /dev/usb/lp0\n"
        "/dev/usb/lp2  USB printer (Star NX-1001): ready, wire it with --lpt1 /dev/usb/lp2\n"
        "/dev/usb/lp10  USB printer: ready, wire it with --lpt1 /dev/usb/lp10\n"
        "/dev/lp0  parallel port: ready, wire it with --lpt1 /dev/lp0\n";
    EXPECT_EQ(listed(alice), printers + "/dev/ttyS0  serial port: " + join +
                                 "\n"
                                 "/dev/ttyUSB0  USB serial adapter (FTDI FT232R USB UART): " +
                                 join +
                                 "\n"
                                 "/dev/ttyACM0  USB serial device: ready, wire it with --com1 /dev/ttyACM0\n");

    // Once in both groups, everything is ready.
    alice.groups.push_back(gid_of("ttyS0"));
    EXPECT_EQ(listed(alice), printers +
                                 "/dev/ttyS0  serial port: ready, wire it with --com1 /dev/ttyS0\n"
                                 "/dev/ttyUSB0  USB serial adapter (FTDI FT232R USB UART): ready, wire it with "
                                 "--com1 /dev/ttyUSB0\n"
                                 "/dev/ttyACM0  USB serial device: ready, wire it with --com1 /dev/ttyACM0\n");
}

TEST_F(FakeTree, AnEmptyMachineSaysSo) {
    fs::create_directories(tree_.file("dev"));
    EXPECT_EQ(listed(Credentials{}),
              "No printers or serial ports found (a file or tcp:HOST:PORT can still be wired).\n");
}

// Whose permission bits count: the owner's for the owner, the group's for a member (by the
// primary or a supplementary group), the others' for the rest; root may open anything.
TEST(DeviceAccess, TheBitsOfTheUsersOwnClassDecide) {
    Credentials alice;
    alice.uid = 1000;
    alice.gid = 1000;
    alice.groups = {20};
    alice.user = "alice";
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool may;
    };
    // clang-format off
    const Case cases[] = {
        {1000, 0, 0600, true}, {1000, 0, 0400, false}, {1000, 0, 0200, false}, {1000, 0, 0066, false},
        {0, 1000, 0060, true}, {0, 20, 0060, true}, {0, 20, 0040, false}, {0, 20, 0606, false},
        {0, 0, 0006, true}, {0, 0, 0004, false}, {0, 0, 0660, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        struct stat st {};
        st.st_uid = c.owner;
        st.st_gid = c.group;
        st.st_mode = S_IFCHR | c.mode;
        EXPECT_EQ(may_read_write(st, alice), c.may) << c.owner << ":" << c.group << " " << std::oct << c.mode;
    }
    Credentials root;
    struct stat locked {};
    locked.st_uid = 1000;
    locked.st_mode = S_IFCHR;
    EXPECT_TRUE(may_read_write(locked, root));
}

// The advice names the group that may read and write the device, and the command that joins
// it; none when no group may.
TEST(DeviceAccess, TheAdviceNamesTheGroupToJoin) {
    Credentials alice;
    alice.uid = 1000;
    alice.gid = 1000;
    alice.user = "alice";
    struct stat st {};
    st.st_gid = 0;  // the group root, which lists no members
    st.st_mode = S_IFCHR | 0660;
    EXPECT_EQ(join_advice(st, alice), "join the group root (sudo usermod -aG root alice, then log in again)");
    alice.user.clear();
    EXPECT_EQ(join_advice(st, alice), "join the group root (sudo usermod -aG root $USER, then log in again)");
    for (const mode_t mode : {0600, 0640, 0620, 0606}) {
        st.st_mode = S_IFCHR | mode;
        EXPECT_EQ(join_advice(st, alice), "") << std::oct << mode;
    }
}

TEST(PrinterList, TheBinaryListsThisMachineAndLeaves) {
    TempDir home;
    TempDir work;
    const RunResult r = run_keystrike({"--list-printers"}, work.path(), home.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_FALSE(work.exists("lpt1.prn"));
}

}  // namespace
}  // namespace ks::posix::test
