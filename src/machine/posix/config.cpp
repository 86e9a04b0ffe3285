/*
 * Locates the settings file, reads it into memory under a size cap and turns its lines into a
 * ConfigFile. read_config_file takes a path such as config_path builds and hands the whole text to
 * parse_config, which opens nothing itself. Failure is an empty optional with error filled in; an
 * empty path or an absent file is a success with nothing set, so callers must test the optional.
 * Parsing stops at the first bad line and returns none of the settings before it.
 */
#include "machine/posix/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ks::posix {

namespace {

// Carriage return counts as blank, so lines ending in CR LF parse like those ending in LF. The
// result is a view into s and must not outlive the text behind it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<BuiltInKey> parse_key(std::string_view hex, uint8_t length) {
    // The exact length keeps hex[2 * i + 1] in range and refuses an odd digit. length must not
    // exceed the 10 bytes a BuiltInKey holds. The digits "4f" give 4 and 15, and 4 << 4 | 15 is
    // 4Fh.
    if (hex.size() != static_cast<size_t>(length) * 2) return std::nullopt;
    BuiltInKey key;
    key.length = length;
    for (size_t i = 0; i < length; ++i) {
        const int high = hex_digit(hex[2 * i]);
        const int low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key.bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return key;
}

}  // namespace

std::string config_path(const char* xdg_config_home, const char* home) {
    // A relative XDG_CONFIG_HOME is passed over as if it were unset, and HOME decides.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
        return std::string(xdg_config_home) + "/keystrike/keystrike.conf";
    }
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/keystrike/keystrike.conf";
    return {};
}

std::optional<ConfigFile> parse_config(std::string_view text, const std::string& name, std::string& error) {
    ConfigFile config;
    int line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // A last line without a newline leaves end at npos. Stepping past it would wrap npos + 1
        // to 0 and parse the same line for ever, so the rest becomes empty instead.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank lines and comments count too, so that messages give the line an editor shows.
        ++line_number;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = name + ":" + std::to_string(line_number);
        // Only the first '=' splits the line: a value may hold more of them, and a '#' after it
        // belongs to the value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + ": not a 'name = value' line";
            return std::nullopt;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        // A NUL would cut a path or a name short where the value is used: refused, as the
        // hexadecimal digits of a key refuse it.
        if (value.find('\0') != std::string_view::npos) {
            error = where + ": " + printable(key) + " holds a NUL byte";
            return std::nullopt;
        }
        bool known = false;
        for (int p = 0; p < PortCount; ++p) {
            if (key != PortNames[p]) continue;
            // A port named twice keeps its last value, and where moves with it. An empty value is
            // stored as an empty string, which differs from a port not named at all.
            config.ports[p] = std::string(value);
            config.where[p] = where;
            known = true;
        }
        for (int k = 0; k < BuiltInKeyCount; ++k) {
            if (key != "key" + std::to_string(k + 1)) continue;
            config.keys[k] = parse_key(value, BuiltInKeyLengths[k]);
            if (!config.keys[k]) {
                error = where + ": key" + std::to_string(k + 1) + " must be " +
                        std::to_string(BuiltInKeyLengths[k] * 2) + " hexadecimal digits";
                return std::nullopt;
            }
            known = true;
        }
        for (const char* name : PaperOptionNames) {
            if (key != name) continue;
            // As the command line's --paper-* options, whose messages it shares without the dashes.
            std::string why;
            if (!set_paper_option(std::string("--") + name, std::string(value), config.paper, why)) {
                error = where + ": " + why.substr(2);
                return std::nullopt;
            }
            known = true;
        }
        if (!known) {
            error = where + ": unknown setting '" + std::string(key) + "'";
            return std::nullopt;
        }
    }
    return config;
}

std::optional<ConfigFile> read_config_file(const std::string& path, std::string& error) {
    if (path.empty()) return ConfigFile{};
    // Non-blocking, so that a FIFO cannot hold start-up; the type is checked on what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path is not a directory, so the file cannot exist
        // either. Other failures are reported, so that settings which are there but unreadable are
        // not silently ignored.
        if (errno == ENOENT || errno == ENOTDIR) return ConfigFile{};
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                           : S_ISFIFO(st.st_mode) ? "a named pipe"
                           : S_ISCHR(st.st_mode)  ? "a device"
                                                  : "a socket";
        error = path + ": " + kind + ", not a regular file";
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    bool failed = false;
    // At exactly 65536 bytes the loop reads once more, which tells a file that ends there from a
    // longer one. It therefore holds at most one buffer more than the limit, whatever the file's
    // size.
    while (text.size() <= ConfigFileLimit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure: the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (failed) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    if (text.size() > ConfigFileLimit) {
        error = path + ": larger than " + std::to_string(ConfigFileLimit / 1024) + " KiB, not a configuration file";
        return std::nullopt;
    }
    return parse_config(text, path, error);
}

}  // namespace ks::posix
