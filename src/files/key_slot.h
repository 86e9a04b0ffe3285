// KeySlot: the key of a locked file, and the two rules that use it: the file cipher and the
// fold that turns a password into its verifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ks {

namespace key_slot_flags {
inline constexpr uint8_t InUse = 0x01;
inline constexpr uint8_t Permanent = 0x10;  // a built-in key, never emptied
}  // namespace key_slot_flags

inline constexpr int PasswordSlotCount = 15;
inline constexpr uint8_t MaxPasswordLength = 23;

struct KeySlot {
    uint8_t flags = 0;
    uint8_t key_length = 0;         // 1 to 23 for a password
    uint16_t verifier = 0;          // a password's verifier; a built-in key's lock word
    std::array<uint8_t, 25> key{};  // the key characters, then 00h
};

// The header of every file is plain; the cipher starts at this offset.
inline constexpr uint32_t LockedHeaderSize = 16;

// A locked file's header: the signature, and at offset 12 its lock word. A lock word up to 15
// selects a built-in key (or none: the file is plain); one of 16 and more is a password's
// verifier.
inline constexpr std::array<uint8_t, 4> LockedSignature{0xFF, 'Q', 'V', 'M'};
inline constexpr std::size_t LockWordOffset = 12;
inline constexpr uint16_t LastBuiltInLockWord = 15;  // lock words up to here never ask for a password

// The built-in key that a lock word up to 15 selects: an index into the built-in slots, or -1.
// clang-format off
inline constexpr std::array<int8_t, 16> BuiltInKeyOfLockWord{{
    // 0   1  2   3   4   5   6   7   8   9  10  11  12  13  14  15
      -1,  0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
}};
// clang-format on
static_assert(BuiltInKeyOfLockWord.size() == LastBuiltInLockWord + 1);

// The lock word of a header that begins with the signature; none for a plain header.
constexpr std::optional<uint16_t> header_lock_word(const uint8_t* header, std::size_t size) {
    if (size < LockedHeaderSize) return std::nullopt;
    for (std::size_t i = 0; i < LockedSignature.size(); ++i) {
        if (header[i] != LockedSignature[i]) return std::nullopt;
    }
    return static_cast<uint16_t>(header[LockWordOffset] | header[LockWordOffset + 1] << 8);
}

// Whether the bytes after a header are ciphered: by a built-in key or a password.
constexpr bool header_locks(const uint8_t* header, std::size_t size) {
    const std::optional<uint16_t> word = header_lock_word(header, size);
    return word && (*word > LastBuiltInLockWord || BuiltInKeyOfLockWord[*word] >= 0);
}

// Enciphers or deciphers (the same operation) n bytes whose first lies at file offset start:
// from offset 16 on, each byte is combined by exclusive-or with the low byte of
// p - 16 + L + 1 and with key character (p - 16) mod L, L being the key length.
inline void apply_file_cipher(const KeySlot& slot, uint32_t start, uint8_t* bytes, uint16_t n) {
    const uint32_t length = slot.key_length;
    if (length == 0) return;
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t p = start + i;
        if (p < LockedHeaderSize) continue;
        const uint32_t k = p - LockedHeaderSize;
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ ((k + length + 1) & 0xFF) ^ slot.key[k % length]);
    }
}

// One password character folded into the verifier: rotate right by one bit, then combine the
// low byte with the character.
constexpr uint16_t fold_verifier(uint16_t verifier, uint8_t character) {
    const uint16_t rotated = static_cast<uint16_t>((verifier >> 1) | (verifier << 15));
    return static_cast<uint16_t>(rotated ^ character);
}

// The finished verifier never looks like a lock word below 16.
constexpr uint16_t finish_verifier(uint16_t verifier) {
    return verifier <= 15 ? static_cast<uint16_t>(verifier + 0x8000) : verifier;
}

}  // namespace ks
