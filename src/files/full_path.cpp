// get_full_path: a file name made into drive, colon, directories from the root and base name.
#include <cstring>

#include "files/file_library.h"
#include "files/file_names.h"

namespace ks {

namespace {

constexpr std::size_t MaxDirectoryAndBase = 75;

// The drive number of a letter (A or a is 1, up to Z or z, 26); 0xFF for any other byte, which
// no drive count reaches.
uint8_t drive_of_letter(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 1);
    return 0xFF;
}

}  // namespace

Result FileLibrary::get_full_path(const char* name, FullPath& out) {
    out.text[0] = '\0';
    out.length = 0;

    // The name is normalised in a copy of its own; the caller's text stays as it is.
    char work[80];
    const std::size_t given_length = std::strlen(name);
    if (given_length >= sizeof work) return Result::failure(error_code::InvalidFileName);
    std::memcpy(work, name, given_length + 1);

    const bool has_drive = given_length >= 2 && name[1] == ':';
    const uint8_t drive = has_drive ? drive_of_letter(name[0]) : static_cast<uint8_t>(machine_.dos_current_drive() + 1);
    normalise_name(work);
    char base[13];
    std::strncpy(base, base_name(work), sizeof base - 1);
    base[sizeof base - 1] = '\0';

    if (drive > logical_drives_) return Result::failure(error_code::InvalidDrive);
    const char letter = static_cast<char>('A' + drive - 1);

    // A directory part is made the drive's current directory for a moment; the saved one is
    // put back on every way out.
    char saved[67] = {letter, ':', '\\'};
    bool restore = false;
    const auto put_back = [&] {
        if (restore) (void)machine_.dos_change_directory(saved);
    };
    const std::size_t prefix = has_drive ? 2 : 0;
    char* const last_backslash = std::strrchr(work + prefix, '\\');
    if (last_backslash != nullptr) {
        if (!machine_.dos_get_current_directory(drive, saved + 3).ok())
            return Result::failure(error_code::InvalidDrive);
        // A directory part of one backslash names the root.
        char* const end = last_backslash == work + prefix ? last_backslash + 1 : last_backslash;
        const char kept = *end;
        *end = '\0';
        const bool changed = machine_.dos_change_directory(work).ok();
        *end = kept;
        restore = true;
        if (!changed) {
            put_back();
            return Result::failure(error_code::InvalidDrive);
        }
    }

    // An empty base name is allowed only for the empty name: the current directory itself.
    if (base[0] == '\0' && work[0] != '\0') {
        put_back();
        return Result::failure(error_code::InvalidFileName);
    }

    char directory[64];
    if (!machine_.dos_get_current_directory(drive, directory).ok()) {
        put_back();
        return Result::failure(error_code::InvalidDrive);
    }
    directory[sizeof directory - 1] = '\0';
    const std::size_t directory_length = std::strlen(directory);
    const std::size_t base_length = std::strlen(base);
    if (directory_length + base_length > MaxDirectoryAndBase) {
        put_back();
        return Result::failure(error_code::InvalidDrive);
    }

    char* p = out.text.data();
    *p++ = letter;
    *p++ = ':';
    if (directory_length > 0) {
        *p++ = '\\';
        std::memcpy(p, directory, directory_length);
        p += directory_length;
    }
    *p++ = '\\';
    std::memcpy(p, base, base_length + 1);
    p += base_length;
    out.length = static_cast<uint16_t>(p - out.text.data());
    put_back();
    return Result::success();
}

}  // namespace ks
