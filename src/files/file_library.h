// The file library: FileRecords and the DOS file operations, locked files (the password
// prompt and the file cipher), and full paths of file names.
#pragma once

#include <array>
#include <cstdint>

#include "common/result.h"
#include "files/built_in_keys.h"
#include "files/file_record.h"
#include "files/key_slot.h"
#include "files/path_prefix_table.h"
#include "keyboard/keyboard.h"
#include "machine/machine.h"
#include "screen/screen.h"

namespace ks {

// Takes the writes of device records: the printer port drivers.
class DeviceWriter {
public:
    virtual Result device_write(FileRecord& record) = 0;

protected:
    ~DeviceWriter() = default;
};

// A full path from get_full_path: NUL-terminated text and its length without the NUL.
struct FullPath {
    std::array<char, 80> text{};
    uint16_t length = 0;
};

class FileLibrary {
public:
    explicit FileLibrary(Machine& machine) : machine_(machine) {}

    // Where writes of device records go; until one is attached they fail plainly.
    void set_device_writer(DeviceWriter* writer) { device_writer_ = writer; }
    // The screen and keyboard of the password prompt; without them a prompt is cancelled.
    void attach_console(Screen& screen, Keyboard& keyboard);
    void set_built_in_keys(const BuiltInKeys& keys);
    // What start-up learnt of DOS: the major version (0 before 2.0) and the number of logical
    // drives.
    void set_dos_facts(uint8_t major_version, uint8_t logical_drives);
    // The table that path selectors refer to; without one, every selector from 1 up is invalid.
    void set_path_prefix_table(const PathPrefixTable* table) { path_prefixes_ = table; }

    Result file_open(FileRecord& record);
    Result file_read(FileRecord& record);
    Result file_write(FileRecord& record);
    Result file_close(FileRecord& record);

    // Locked files.
    Result lock_check(FileRecord& record);
    // Asks for a password and attaches its slot to the record; false when cancelled.
    bool password_prompt(FileRecord& record);
    void file_cipher(FileRecord& record, uint32_t start, uint16_t n);
    void release_key_slot(FileRecord& record);

    // The full path of a name: drive, colon, the directories from the root and the base name.
    // The empty name gives the current directory with a closing backslash.
    Result get_full_path(const char* name, FullPath& out);

private:
    Result build_dos_name(const FileRecord& record);
    uint8_t dos_open_mode(uint8_t access) const;
    Result finish_open(FileRecord& record, uint16_t handle);
    Result write_to_file(FileRecord& record);
    KeySlot* built_in_key_for(uint16_t lock_word);
    void draw_prompt_name(const char* name);

    Machine& machine_;
    Screen* screen_ = nullptr;
    Keyboard* keyboard_ = nullptr;
    DeviceWriter* device_writer_ = nullptr;
    uint8_t dos_major_ = 0;
    uint8_t logical_drives_ = 0;
    const PathPrefixTable* path_prefixes_ = nullptr;

    // The name that open hands to DOS.
    std::array<char, 80> full_name_{};
    // The header of a file being checked for a lock.
    std::array<uint8_t, LockedHeaderSize> header_{};
    std::array<KeySlot, PasswordSlotCount> password_slots_{};
    // Built-in keys 1 and 2: in use and permanent from the start.
    std::array<KeySlot, 2> built_in_slots_{{
        {key_slot_flags::InUse | key_slot_flags::Permanent, 8, 1, {}},
        {key_slot_flags::InUse | key_slot_flags::Permanent, 10, 2, {}},
    }};
};

}  // namespace ks
