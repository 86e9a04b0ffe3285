// FileRecord: the control record of an open file or of the printer device.
#pragma once

#include <cstdint>

namespace ks {

struct KeySlot;

namespace file_mode {
inline constexpr uint8_t OpenExisting = 0;  // dispositions, bits 0 and 1
inline constexpr uint8_t OpenOrCreate = 1;
inline constexpr uint8_t CreateNew = 2;
inline constexpr uint8_t CreateOrEmpty = 3;
inline constexpr uint8_t DispositionMask = 0x03;
inline constexpr uint8_t Append = 0x04;  // the position starts at the end of the file
inline constexpr uint8_t Device = 0x20;  // the record names a printer port
}  // namespace file_mode

namespace file_access {
inline constexpr uint8_t ReadOnly = 0x01;
inline constexpr uint8_t DenyWrite = 0x02;  // other programs may not write
inline constexpr uint8_t DenyAll = 0x04;    // other programs may neither read nor write
}  // namespace file_access

inline constexpr uint16_t NoHandle = 0xFFFF;

struct FileRecord {
    uint16_t handle = NoHandle;
    const char* name = nullptr;  // NUL-terminated file name; unused by a device record
    uint8_t port = 0;            // a device record's port: 0-3 LPT1:-LPT4:, 4-7 COM1:-COM4:
    uint8_t* buffer = nullptr;
    uint8_t mode = 0;
    uint8_t access = 0;
    uint32_t position = 0;
    uint16_t count = 0;
    uint16_t transferred = 0;
    uint32_t size = 0;
    KeySlot* key_slot = nullptr;  // the key of a locked file; none when not locked
    uint8_t path_selector = 0;    // 0: the name as it is; n: in PathPrefixTable entry n
};

}  // namespace ks
