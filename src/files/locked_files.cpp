// Locked files: the lock check at open, the password prompt, the file cipher and key slots.
#include <algorithm>
#include <array>

#include "files/file_library.h"
#include "files/file_names.h"
#include "files/password_entry.h"

namespace ks {

namespace {

// The prompts, drawn at column 0 of row 23 (the line prefix positions there itself).
// clang-format off
constexpr char PromptLinePrefix[] = "\x10\x00\x17\x0B";
// The literal breaks after \x1D because a hex escape takes in every hex digit that follows it, and
// the E of Enter is one.
constexpr char FirstPromptStart[] = "\x15\x0B\x1D" "Enter Password (";
constexpr char FirstPromptEnd[] = "): " "\x1C";
constexpr char RejectedEntryPrompt[] = "\x15\x0B\x1D" "Enter Password: " "\x1C";
constexpr char BlankPromptLine[] = "\x10\x00\x17\x0B";
// clang-format on

}  // namespace

// Zeroing first leaves zeros behind a key that does not fill the slot. Only key bytes are written
// here: the slots' flags, length and verifier stay as they are, and the cipher does nothing while
// key_length is 0.
void FileLibrary::set_built_in_keys(const BuiltInKeys& keys) {
    KeySlot& one = built_in_slots_[0];
    KeySlot& two = built_in_slots_[1];
    one.key.fill(0);
    two.key.fill(0);
    std::copy(keys.key1.begin(), keys.key1.end(), one.key.begin());
    std::copy(keys.key2.begin(), keys.key2.end(), two.key.begin());
}

// The table has 16 entries, so lock_word must be at most 15, which lock_check tests before
// calling. Lock word 1 gives slot 0 and 2 gives slot 1; the others give nullptr, and file_cipher
// then leaves the bytes alone.
KeySlot* FileLibrary::built_in_key_for(uint16_t lock_word) {
    const int8_t index = BuiltInKeyOfLockWord[lock_word];
    return index < 0 ? nullptr : &built_in_slots_[index];
}

Result FileLibrary::lock_check(FileRecord& record) {
    if (record.size < LockedHeaderSize) return Result::success();

    // The header is read without disturbing what open left in the record.
    const uint32_t position = record.position;
    const uint16_t count = record.count;
    uint8_t* const buffer = record.buffer;
    const uint16_t transferred = record.transferred;
    record.position = 0;
    record.count = LockedHeaderSize;
    record.buffer = header_.data();
    const Result read = file_read(record);
    // Restored before the result is looked at, so a failed read also leaves the record as it was.
    record.position = position;
    record.count = count;
    record.buffer = buffer;
    record.transferred = transferred;
    if (read.failed()) return Result::success();

    const std::optional<uint16_t> word = header_lock_word(header_.data(), header_.size());
    if (!word) return Result::success();
    const uint16_t lock_word = *word;
    if (lock_word <= LastBuiltInLockWord) {
        record.key_slot = built_in_key_for(lock_word);
        return Result::success();
    }
    // There is no second try.
    if (password_prompt(record) && record.key_slot->verifier == lock_word) return Result::success();
    // A cancelled entry has already given its slot back; a wrong password still holds one, and it
    // is emptied here for later prompts.
    release_key_slot(record);
    (void)file_close(record);
    record.handle = NoHandle;  // a refused open leaves the record closed, whatever the close did
    return Result::failure(error_code::Locked);
}

void FileLibrary::draw_prompt_name(const char* name) {
    // The name is drawn as characters only: none of its bytes acts on the screen.
    char shown[PromptNameRoom + 1];
    shorten_for_prompt(name == nullptr ? "" : name, shown);
    for (const char* p = shown; *p != '\0'; ++p) screen_->put_glyph(static_cast<uint8_t>(*p));
}

// True means only that an entry was finished and record.key_slot holds it; lock_check compares the
// verifier.
bool FileLibrary::password_prompt(FileRecord& record) {
    if (screen_ == nullptr || keyboard_ == nullptr) return false;
    screen_->draw_script(PromptLinePrefix);
    screen_->draw_script(FirstPromptStart);
    draw_prompt_name(record.name);
    screen_->draw_script(FirstPromptEnd);

    // When every password slot is in use, no key is read: the prompt line is blanked and the
    // answer is false.
    auto free_slot = std::find_if(password_slots_.begin(), password_slots_.end(),
                                  [](const KeySlot& slot) { return !(slot.flags & key_slot_flags::InUse); });
    bool given = false;
    if (free_slot != password_slots_.end()) {
        free_slot->flags = key_slot_flags::InUse;
        record.key_slot = &*free_slot;
        // The entry writes straight into the slot, so the finished key needs no copying.
        PasswordEntry entry(*free_slot);
        for (bool asking = true; asking;) {
            switch (entry.take(keyboard_->get_key())) {
                case PasswordStep::Continue: break;
                case PasswordStep::Restarted:
                    keyboard_->beep();
                    screen_->draw_script(PromptLinePrefix);
                    screen_->draw_script(RejectedEntryPrompt);
                    break;
                case PasswordStep::Cancelled: asking = false; break;
                case PasswordStep::Finished:
                    given = true;
                    asking = false;
                    break;
            }
        }
    }
    if (!given) release_key_slot(record);
    screen_->draw_script(BlankPromptLine);
    return given;
}

// The offset start must be that of the buffer's first byte, because the key character depends on
// it. With a key of 5 characters, the byte at offset 23 is combined with 13 (7 + 5 + 1) and with
// key[2].
void FileLibrary::file_cipher(FileRecord& record, uint32_t start, uint16_t n) {
    if (record.key_slot != nullptr) apply_file_cipher(*record.key_slot, start, record.buffer, n);
}

// Resetting the slot wipes the key and clears InUse, which makes it free again. A Permanent slot
// is only detached from the record. A second call finds nullptr and changes nothing.
void FileLibrary::release_key_slot(FileRecord& record) {
    if (record.key_slot != nullptr && !(record.key_slot->flags & key_slot_flags::Permanent)) {
        *record.key_slot = KeySlot{};
    }
    record.key_slot = nullptr;
}

}  // namespace ks
