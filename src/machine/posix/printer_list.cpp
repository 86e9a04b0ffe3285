#include "machine/posix/printer_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "machine/posix/config.h"
#include "machine/posix/paper_module.h"

namespace ks::posix {

namespace {

// The usblp driver's request for the printer's IEEE 1284 device ID: the ID behind a
// two-byte big-endian length that counts itself.
constexpr unsigned long usblp_get_device_id(unsigned length) { return _IOC(_IOC_READ, 'P', 1, length); }

struct DeviceFamily {
    const char* directory;  // under the device root
    const char* prefix;     // lp -> lp0, lp1, ...
    const char* kind;
    bool serial;
};

// clang-format off
//  directory  prefix     kind                  serial
constexpr std::array<DeviceFamily, 5> Families = {{
    {"usb",    "lp",      "USB printer",        false},
    {"",       "lp",      "parallel port",      false},
    {"",       "ttyS",    "serial port",        true},
    {"",       "ttyUSB",  "USB serial adapter", true},
    {"",       "ttyACM",  "USB serial device",  true},
}};
// clang-format on

// A sysfs attribute (or the test's stand-in): at most a few kilobytes, never waited on.
std::string read_small_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    std::string text(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The numbered names (lp0, lp12, ...) in a directory, in numeric order.
std::vector<std::pair<long, std::string>> numbered_entries(const std::string& dir, const std::string& prefix) {
    std::vector<std::pair<long, std::string>> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view digits = name.substr(prefix.size());
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        found.emplace_back(std::strtol(std::string(digits).c_str(), nullptr, 10), std::string(name));
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

std::string usb_device_id(const std::string& device, const std::string& sys_root, const std::string& name) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        std::array<char, 1024> id{};
        const bool got = ioctl(fd, usblp_get_device_id(id.size()), id.data()) == 0;
        ::close(fd);
        if (got) {
            const size_t length =
                static_cast<size_t>(static_cast<unsigned char>(id[0]) << 8 | static_cast<unsigned char>(id[1]));
            if (length > 2) return std::string(id.data() + 2, std::min(length, id.size()) - 2);
        }
    }
    // The driver also shows the ID in sysfs, which needs no access to the device.
    return read_small_file(sys_root + "/class/usbmisc/" + name + "/device/ieee1284_id");
}

// A USB serial adapter's maker and product, from the USB device above its interface.
std::string usb_serial_description(const std::string& sys_root, const std::string& name) {
    for (const char* up : {"/device/..", "/device/../.."}) {
        const std::string base = sys_root + "/class/tty/" + name + up;
        const std::string product = read_small_file(base + "/product");
        if (product.empty()) continue;
        const std::string maker = read_small_file(base + "/manufacturer");
        return maker.empty() ? product : maker + " " + product;
    }
    return {};
}

// The kernel makes ttyS0-ttyS3 (and more) whether or not there is a UART behind them; those
// without one have the port type 0 (unknown).
bool has_uart(const std::string& sys_root, const std::string& name) {
    const std::string type = read_small_file(sys_root + "/class/tty/" + name + "/type");
    return !type.empty() && type != "0";
}

}  // namespace

std::string maker_and_model(std::string_view device_id) {
    std::string maker;
    std::string model;
    while (!device_id.empty()) {
        const size_t end = device_id.find(';');
        std::string_view field = device_id.substr(0, end);
        device_id = end == std::string_view::npos ? std::string_view{} : device_id.substr(end + 1);
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = field.substr(0, colon);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        const std::string_view value = field.substr(colon + 1);
        if (key == "MFG" || key == "MANUFACTURER") maker = value;
        if (key == "MDL" || key == "MODEL") model = value;
    }
    if (maker.empty()) return model;
    if (model.empty()) return maker;
    // Some printers repeat the maker in the model.
    if (model.size() >= maker.size() && std::equal(maker.begin(), maker.end(), model.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
        return model;
    }
    return maker + " " + model;
}

std::vector<ListedPrinter> device_printers(const DeviceRoots& roots, const Credentials& who) {
    std::vector<ListedPrinter> printers;
    for (const DeviceFamily& family : Families) {
        const std::string dir = roots.dev + (family.directory[0] != '\0' ? "/" + std::string(family.directory) : "");
        for (const auto& [number, name] : numbered_entries(dir, family.prefix)) {
            const std::string path = dir + "/" + name;
            struct stat st {};
            if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            const std::string family_prefix = family.prefix;
            if (family_prefix == "ttyS" && !has_uart(roots.sys, name)) continue;
            ListedPrinter p;
            // Named as the real device would be, whatever root it was found under.
            p.target = "/dev" + (family.directory[0] != '\0' ? "/" + std::string(family.directory) : "") + "/" + name;
            p.kind = family.kind;
            p.serial = family.serial;
            if (std::string_view(family.directory) == "usb") {
                p.description = maker_and_model(usb_device_id(path, roots.sys, name));
            } else if (family_prefix == "ttyUSB" || family_prefix == "ttyACM") {
                p.description = usb_serial_description(roots.sys, name);
            }
            p.may_open = may_read_write(st, who);
            if (!p.may_open) {
                p.advice = join_advice(st, who);
                if (p.advice.empty()) p.advice = "only its owner may open it";
            }
            printers.push_back(std::move(p));
        }
    }
    return printers;
}

std::vector<ListedPrinter> machine_printers() {
    std::vector<ListedPrinter> printers = device_printers(DeviceRoots{}, current_credentials());
    // The queues of the print service, where the printing module is installed.
    std::string why;
    if (const PaperModule* module = paper_module(why)) module->add_queues(printers);
    return printers;
}

void print_printer_list(std::FILE* out, const std::vector<ListedPrinter>& printers) {
    if (printers.empty()) {
        std::fputs("No printers or serial ports found (a file or tcp:HOST:PORT can still be wired).\n", out);
        return;
    }
    for (const ListedPrinter& p : printers) {
        if (p.target.empty()) {
            // A source of printers that could not be asked: what went wrong.
            std::fprintf(out, "%s\n", printable(p.kind + ": " + p.description).c_str());
            continue;
        }
        std::string line = p.target + "  " + p.kind;
        if (!p.description.empty()) line += " (" + p.description + ")";
        const std::string state = p.state.empty() ? "ready" : p.state;
        if (p.may_open) line += ": " + state + ", wire it with " + (p.serial ? "--com1 " : "--lpt1 ") + p.target;
        else line += ": you may not open it; " + p.advice;
        std::fprintf(out, "%s\n", printable(line).c_str());
    }
}

}  // namespace ks::posix
