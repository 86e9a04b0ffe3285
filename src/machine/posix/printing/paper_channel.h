// A port wired to paper:OUT.pdf (or .png, .txt): the printer emulator. Every byte is appended
// to OUT.prn beside OUT as it is sent, so nothing is lost if the program is killed; the pages
// are drawn into OUT when the port is closed (the channel ends: the end of the run or a
// signal) and when the settings have been saved (a completed setup, which may have moved the
// port). The printer is always ready. The profile follows the printer category in the
// settings file unless one was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/posix/paper_settings.h"
#include "machine/posix/ports/channel.h"

namespace ks::posix {

class PaperChannel final : public Channel {
public:
    // settings_file: where the printer category is read from (the program's "ks{ks}.set").
    PaperChannel(std::string out_path, PaperSettings settings, std::string settings_file = "ks{ks}.set");
    ~PaperChannel() override;

    uint8_t printer_status() override { return ReadyPrinterStatus; }
    uint8_t printer_print(uint8_t byte) override;
    SerialStatus serial_init(uint8_t) override { return IdleSerialStatus; }
    uint8_t serial_send(uint8_t byte) override;
    SerialReceive serial_receive() override { return {serial_line::TimeOut, 0}; }
    SerialStatus serial_status() override { return IdleSerialStatus; }
    void settings_saved() override;

    // Draws the pages now; false with why when it cannot. Nothing happens before the first byte.
    bool render(std::string& why);

private:
    bool append(uint8_t byte);
    paper::Profile profile_in_force() const;
    void report(const std::string& why);

    struct Switch {
        uint64_t offset;  // the first byte read with the profile
        paper::Profile profile;
    };

    std::string out_path_;
    std::string bytes_path_;
    PaperSettings settings_;
    std::string settings_file_;
    int fd_ = -1;               // OUT.prn, opened at the first byte
    uint64_t size_ = 0;         // of OUT.prn, with this run's bytes
    uint64_t rendered_at_ = 0;  // size_ when last drawn
    bool rendered_ = false;
    std::vector<Switch> switches_;  // the first one covers what earlier runs left
    std::string last_error_;
};

}  // namespace ks::posix
