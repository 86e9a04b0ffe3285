#include "control/settings.h"

#include <algorithm>

#include "settings/categories.h"

namespace ks {

namespace {

// The header this program writes: signature, offset of the setting bytes, and lock word 0.
// clang-format off
constexpr std::array<uint8_t, 16> SettingsHeader{{
    // 0-3: signature          4-7: offset 16          8     9     10-11       12-13: lock  14-15
    0xFF, 'Q', 'V', 'M',       0x10, 0x00, 0x00, 0x00, 0x01, 0x11, 0x01, 0x00, 0x00, 0x00,  0x00, 0x00,
}};
// clang-format on
static_assert(SettingsHeader.size() == 16);

// Offsets of the four setting bytes.
constexpr std::size_t CategoryOffset = 16;
constexpr std::size_t ModeOffset = 17;
constexpr std::size_t PortOffset = 18;
constexpr std::size_t SerialOffset = 19;

}  // namespace

Settings::Settings(FileLibrary& files, CurrentSettings& current) : files_(files), current_(current) {
    record_.name = SettingsFileName;
    write_buffer_.fill(0);
    std::copy(SettingsHeader.begin(), SettingsHeader.end(), write_buffer_.begin());
}

Result Settings::read_settings() {
    record_.mode = file_mode::OpenExisting;
    record_.access = file_access::ReadOnly;
    record_.path_selector = 0;
    record_.key_slot = nullptr;
    if (const Result opened = files_.file_open(record_); opened.failed()) return opened;

    record_.buffer = read_buffer_.data();
    record_.position = 0;
    record_.count = SettingsFileSize;
    if (const Result read = files_.file_read(record_); read.failed()) {
        (void)files_.file_close(record_);
        return read;
    }
    current_.serial = read_buffer_[SerialOffset];
    current_.port = read_buffer_[PortOffset];
    current_.mode = read_buffer_[ModeOffset];
    const PrinterCategory* category = find_category(read_buffer_[CategoryOffset]);
    // A port past COM4: would index the port tables out of range: such a file is refused
    // like one naming a category that does not exist.
    if (category == nullptr || current_.port > HighestPort) {
        (void)files_.file_close(record_);
        return Result::failure();
    }
    current_.category = category;
    (void)files_.file_close(record_);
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
    record_.count = SettingsFileSize;
    const Result written = files_.file_write(record_);
    (void)files_.file_close(record_);
    return written;
}

}  // namespace ks
