/*
 * Scripts keys and actions into a sim machine, runs the whole program on it, and reads back the
 * screen, the printer bytes and the files of drive C:. The script must be complete before run is
 * called, as the program takes its keys from there.
 */
#include "support/scenario.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "control/program.h"
#include "support/keys.h"

namespace ks::test {

Scenario& Scenario::type(std::string_view text) {
    for (char c : text) sim.type_key(key_word_for(c), shift_for(c));
    return *this;
}

Scenario& Scenario::press(uint16_t key_word, uint8_t shift) {
    sim.type_key(key_word, shift);
    return *this;
}

Scenario& Scenario::then(std::function<void(SimMachine&)> action) {
    sim.then(std::move(action));
    return *this;
}

Scenario& Scenario::pause() {
    // An action that does nothing is enough to hold back the keys scripted after it.
    return then([](SimMachine&) {});
}

SimEnd Scenario::run() {
    return sim.run([](Machine& machine) { keystrike_main(machine); });
}

std::string trim_right(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Scenario::text(int r) const { return row_trimmed(sim, r); }

std::string Scenario::printed(int port) const {
    // The port must be 0 to 7; port 5, for example, is serial[1].
    const std::vector<uint8_t>& received = port < 4 ? sim.printers[port].received : sim.serial[port - 4].received;
    return std::string(received.begin(), received.end());
}

std::string Scenario::path(std::string_view name) const { return sim.drive_c() + "/" + std::string(name); }

void Scenario::write_file(std::string_view name, std::string_view content) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::optional<std::string> Scenario::read_file(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    // A missing file gives nullopt, while an empty one gives an empty string.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string show(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // The character < is written as <3C>, so that a < in the result can only begin a byte's
        // code.
        if (c >= 0x20 && c < 0x7F && c != '<') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace ks::test
