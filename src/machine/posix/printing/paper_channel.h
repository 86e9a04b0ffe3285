// A port wired to paper:OUT.pdf (or .png, .txt): the printer emulator. Every byte is appended
// to OUT.prn beside OUT as it is sent, so nothing is lost if the program is killed; the pages
// are drawn into OUT when the port is closed (the channel ends: the end of the run or a
// signal) and when the settings have been saved (a completed setup, which may have moved the
// port). It takes every byte at once (the binary answers for it as an always-ready port). The
// profile follows the printer category in the settings file unless one was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "paper/profile.h"
#include "paper/render.h"

namespace ks::posix {

class PaperChannel final {
public:
    // bytes_path: OUT.prn. profile: unset, the profile follows the printer category in
    // settings_file (the program's). The pages are laid out on the options' printable area;
    // page_printer: as a page printer prints them (a page never runs past that area's height).
    PaperChannel(std::string out_path, std::string bytes_path, std::optional<paper::Profile> profile,
                 paper::RenderOptions options, std::string settings_file, bool page_printer = false);
    ~PaperChannel();

    // Keeps the byte in OUT.prn; false when it cannot.
    bool take(uint8_t byte);
    // The settings were saved: the bytes from here on are read with the category's profile,
    // and the pages are drawn.
    void settings_saved();

    // Draws the pages now; false with why when it cannot. Nothing happens before the first byte.
    bool render(std::string& why);

private:
    paper::Profile profile_in_force() const;
    void report(const std::string& why);

    struct Switch {
        uint64_t offset;  // the first byte read with the profile
        paper::Profile profile;
    };

    std::string out_path_;
    std::string bytes_path_;
    std::optional<paper::Profile> fixed_profile_;
    paper::RenderOptions options_;
    bool page_printer_ = false;
    std::string settings_file_;
    int fd_ = -1;               // OUT.prn, opened at the first byte
    uint64_t size_ = 0;         // of OUT.prn, with this run's bytes
    uint64_t rendered_at_ = 0;  // size_ when last drawn
    bool rendered_ = false;
    std::vector<Switch> switches_;  // the first one covers what earlier runs left
    std::string last_error_;
};

}  // namespace ks::posix
