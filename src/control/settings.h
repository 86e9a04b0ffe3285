// The settings file (settings/settings_file.h): read once at start-up and written after a
// completed setup, through the file library.
#pragma once

#include <array>
#include <cstdint>

#include "common/result.h"
#include "files/file_library.h"
#include "files/file_record.h"
#include "settings/current_settings.h"
#include "settings/settings_file.h"

namespace ks {

class Settings {
public:
    Settings(FileLibrary& files, CurrentSettings& current);

    // Loads current_settings from the file. Fails, without a message, when the file is
    // missing, unreadable, shorter than 20 bytes, or names a category or port that does not
    // exist; the caller then applies the defaults.
    Result read_settings();

    // The four bytes that the next write_settings writes after the header.
    void set_pending(uint8_t category_index, uint8_t mode, uint8_t port, uint8_t serial);
    // Creates or empties the file and writes the header and the pending bytes. Fails
    // without a message.
    Result write_settings();

private:
    FileLibrary& files_;
    CurrentSettings& current_;
    FileRecord record_;
    std::array<uint8_t, settings_file::Size> read_buffer_{};
    std::array<uint8_t, settings_file::Size> write_buffer_;
};

}  // namespace ks
