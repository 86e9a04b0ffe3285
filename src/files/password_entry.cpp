#include "files/password_entry.h"

#include <array>

namespace ks {

namespace {

// The ExtendedChar sets whose small letters are the odd character numbers of a range, each
// capital the even number below.
struct SmallLetterRange {
    uint8_t set;
    uint8_t first;
    uint8_t last;
};

// clang-format off
constexpr std::array<SmallLetterRange, 3> SmallLetterRanges{{
    // set  first  last
    {  1,   0x1A,  0xE9},
    {  8,   0x00,  0x33},
    { 10,   0x00,  0x93},
}};
// clang-format on
static_assert(SmallLetterRanges.size() == 3);

// Function keys here are told apart by their low byte alone.
constexpr uint8_t LowBackspace = 0x50;
constexpr uint8_t LowCancel = 0x20;
constexpr uint8_t LowEnter = 0x0A;

}  // namespace

KeyCode password_upper_case(KeyCode code) {
    const uint8_t kind = key_kind(code);
    const uint8_t low = key_low(code);
    if (kind == 0x00) return (low >= 'a' && low <= 'z') ? static_cast<KeyCode>(low - 'a' + 'A') : code;
    for (const SmallLetterRange& range : SmallLetterRanges) {
        if (kind == range.set && low >= range.first && low <= range.last) return static_cast<KeyCode>(code & ~1u);
    }
    return code;
}

void PasswordEntry::restart() {
    count_ = 0;
    verifier_ = 0;
    slot_.key.fill(0);
}

PasswordStep PasswordEntry::take(KeyCode code) {
    code = password_upper_case(code);
    const uint8_t low = key_low(code);
    if (key_kind(code) >= 0x80) {
        if (low == LowBackspace || low == LowCancel) return PasswordStep::Cancelled;
        if (low == LowEnter) {
            if (count_ == 0) return PasswordStep::Cancelled;
            slot_.key[count_] = 0x00;
            slot_.key_length = count_;
            slot_.verifier = finish_verifier(verifier_);
            return PasswordStep::Finished;
        }
    }
    // Every other key gives its low byte as the next character.
    slot_.key[count_] = low;
    if (count_ == MaxPasswordLength) {
        restart();
        return PasswordStep::Restarted;
    }
    ++count_;
    verifier_ = fold_verifier(verifier_, low);
    return PasswordStep::Continue;
}

}  // namespace ks
