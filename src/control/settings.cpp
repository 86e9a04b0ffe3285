/*
 * Moves the settings between a fixed-size file image and the current settings. Reading fills its
 * own buffer and changes the current settings only once the whole image has parsed. Writing sends
 * a second buffer, whose header is laid down once at construction, so set_pending has to run
 * before write_settings.
 */
#include "control/settings.h"

#include <algorithm>

namespace ks {

using namespace settings_file;

Settings::Settings(FileLibrary& files, CurrentSettings& current) : files_(files), current_(current) {
    record_.name = SettingsFileName;
    // The buffer has no initializer, so this gives bytes outside the header and the four pending
    // ones a defined value.
    write_buffer_.fill(0);
    std::copy(Header.begin(), Header.end(), write_buffer_.begin());
}

Result Settings::read_settings() {
    // write_settings uses the same record, so each call sets these fields afresh; only the name
    // carries over from the constructor.
    record_.mode = file_mode::OpenExisting;
    record_.access = file_access::ReadOnly;
    record_.path_selector = 0;
    record_.key_slot = nullptr;
    if (const Result opened = files_.file_open(record_); opened.failed()) return opened;

    record_.buffer = read_buffer_.data();
    record_.position = 0;
    record_.count = Size;
    if (const Result read = files_.file_read(record_); read.failed()) {
        (void)files_.file_close(record_);
        return read;
    }
    (void)files_.file_close(record_);
    const std::optional<SettingsRecord> record = read_settings_record(read_buffer_.data(), read_buffer_.size());
    if (!record) return Result::failure();
    current_.category = record->category;
    current_.mode = record->mode;
    current_.port = record->port;
    current_.serial = record->serial;
    return Result::success();
}

void Settings::set_pending(uint8_t category_index, uint8_t mode, uint8_t port, uint8_t serial) {
    write_buffer_[CategoryOffset] = category_index;
    write_buffer_[ModeOffset] = mode;
    write_buffer_[PortOffset] = port;
    write_buffer_[SerialOffset] = serial;
}

Result Settings::write_settings() {
    record_.mode = file_mode::CreateOrEmpty;
    record_.access = 0;
    record_.path_selector = 0;
    record_.key_slot = nullptr;
    if (const Result opened = files_.file_open(record_); opened.failed()) return opened;
    record_.buffer = write_buffer_.data();
    record_.position = 0;
    record_.count = Size;
    // Kept across the close, so the file is closed whether or not the write succeeded.
    const Result written = files_.file_write(record_);
    (void)files_.file_close(record_);
    return written;
}

}  // namespace ks
