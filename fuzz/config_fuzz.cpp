// The configuration file and the command line. Byte 0 chooses: even, the rest is the text of a
// configuration file; odd, the rest is a command line, its arguments split at NUL bytes.
// Targets are only parsed, never opened. (An error that quotes a line break of its input runs
// over more than one line; escaping such bytes is the configuration reader's own change, so
// this target checks for crashes only.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/posix/config.h"
#include "machine/posix/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ks::posix;
    if (size < 1 || size > 65536) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if ((data[0] & 1) == 0) {
        (void)parse_config(rest, "keystrike.conf", error);
        return 0;
    }
    std::vector<std::string> args = {"keystrike"};
    std::string current;
    for (char c : rest) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    (void)parse_command_line(static_cast<int>(args.size()), argv.data(), error);
    return 0;
}
