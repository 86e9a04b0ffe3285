// Locked files through the file library: the password prompt on row 23, the keys that end it,
// built-in keys, and the cipher on reads of any span and on writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_library.h"
#include "support/file_library_run.h"
#include "support/keys.h"
#include "support/locked_files.h"
#include "support/scenario.h"

namespace ks::test {
namespace {

// 56 bytes long, so a file made of a 16-byte header and this body is 72 bytes; the sizes and spans
// below rest on that.
const std::string Plain = "The quick brown fox jumps over the lazy dog, twice over.";
const std::string Password = "SECRET";

// Queues each character as a key word with its shift state. Nothing is read until the library
// runs, so a test queues its keys before it opens the file.
void type_text(SimMachine& sim, std::string_view text) {
    for (char c : text) sim.type_key(key_word_for(c), shift_for(c));
}

// Opens the file and reads it whole; the result of the open, and the bytes when it opened.
struct Opened {
    // Starts as a failure, so a run that ends before the open returns can't pass for a success.
    Result result = Result::failure();
    std::string bytes;
    FileRecord record;
};

// Any password keys must already be queued, because the open runs the prompt. A read that fails is
// reported as a test failure, so callers pass a size no larger than the file.
Opened open_and_read(Scenario& s, const char* name, uint16_t size) {
    Opened o;
    std::vector<uint8_t> buffer(size);
    o.record = file_record(name, file_mode::OpenExisting, file_access::ReadOnly, buffer.data());
    const SimEnd end = with_file_library(s.sim, [&](FileLibrary& files) {
        o.result = files.file_open(o.record);
        // A refused open leaves nothing to read or close, and bytes stays empty for the caller.
        if (o.result.failed()) return;
        o.record.count = size;
        EXPECT_TRUE(files.file_read(o.record).ok());
        o.bytes.assign(buffer.begin(), buffer.end());
        EXPECT_TRUE(files.file_close(o.record).ok());
    });
    // Catches a run that stopped for another reason, such as a prompt still waiting for a key
    // after the queue ran dry.
    EXPECT_EQ(end, SimEnd::Returned);
    return o;
}

TEST(LockedFile, PasswordInSmallLettersReadsTheSameAsCapitals) {
    const std::string file = locked_file(password_lock_word(Password), Plain, Password);
    for (const char* typed : {"SECRET", "secret", "SeCrEt"}) {
        SCOPED_TRACE(typed);
        Scenario s;
        s.write_file("LOCKED.DAT", file);
        type_text(s.sim, typed);
        s.press(bios::Enter);
        const Opened o = open_and_read(s, "LOCKED.DAT", static_cast<uint16_t>(file.size()));
        ASSERT_TRUE(o.result.ok());
        EXPECT_EQ(o.bytes.substr(0, 16), file.substr(0, 16));  // the header stays plain
        EXPECT_EQ(o.bytes.substr(16), Plain);
        // The prompt took the typed letters and Enter, no fewer.
        EXPECT_TRUE(s.sim.keys.empty());
        EXPECT_EQ(s.sim.bells(), 0u);
    }
}

// Each case queues its refused entry PasswordSlotCount + 1 times and the right password last, then
// opens the file in the same order. A slot kept by any refusal would leave none for the later
// prompts.
TEST(LockedFile, RefusedEntriesFailTheOpenAfterClosingTheFile) {
    struct Case {
        const char* what;
        std::string typed;
        uint16_t last_key;
    };
    // SECRETS begins with the whole right password, so a match on the beginning alone would be
    // caught. Backspace ends the entry as a refusal; it doesn't rub out a letter.
    const Case cases[] = {
        {"wrong password", "SECRETS", bios::Enter},
        {"cancelled", "SEC", bios::Cancel},
        {"backspace", "SEC", bios::Backspace},
        {"empty entry", "", bios::Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.write_file("LOCKED.DAT", locked_file(password_lock_word(Password), Plain, Password));
        // More refusals than there are password slots: each one gives its slot back.
        for (int i = 0; i < PasswordSlotCount + 1; ++i) {
            type_text(s.sim, c.typed);
            s.press(c.last_key);
        }
        type_text(s.sim, Password);
        s.press(bios::Enter);
        std::vector<FileRecord> records;
        with_file_library(s.sim, [&](FileLibrary& files) {
            for (int i = 0; i < PasswordSlotCount + 1; ++i) {
                FileRecord record = file_record("LOCKED.DAT", file_mode::OpenExisting, file_access::ReadOnly);
                EXPECT_EQ(files.file_open(record).code(), error_code::Locked);
                EXPECT_EQ(record.handle, NoHandle);
                EXPECT_EQ(record.key_slot, nullptr);
                // Checked after every refusal, so a file left open shows at once as a lower count.
                EXPECT_EQ(free_dos_handles(s.sim.dos()), 15);
            }
            FileRecord record = file_record("LOCKED.DAT", file_mode::OpenExisting, file_access::ReadOnly);
            EXPECT_TRUE(files.file_open(record).ok());
            EXPECT_TRUE(files.file_close(record).ok());
        });
        // Empty only if the refusals and the final open together used up all the queued entries.
        EXPECT_TRUE(s.sim.keys.empty());
    }
}

// Queues P0 to P16. The first fifteen prompts take P0 to P14, the sixteenth is refused, and the
// prompt after the release takes P15. Had the refused prompt read an entry, the last one would
// hold P16 and its verifier would differ. P16 itself stays in the queue.
TEST(LockedFile, WithAllFifteenPasswordSlotsInUseThePromptIsRefused) {
    constexpr int Slots = 15;  // written out: the count users meet, not the program's constant
    Scenario s;
    // Fifteen passwords, one a slot; a sixteenth prompt reads no key; one released slot serves
    // the next prompt.
    for (int i = 0; i < Slots + 2; ++i) {
        type_text(s.sim, "P" + std::to_string(i));
        s.press(bios::Enter);
    }
    std::vector<FileRecord> records(Slots + 1);
    with_file_library(s.sim, [&](FileLibrary& files) {
        for (int i = 0; i < Slots; ++i) EXPECT_TRUE(files.password_prompt(records[i])) << i;
        const std::size_t keys_left = s.sim.keys.size();
        EXPECT_FALSE(files.password_prompt(records[Slots]));
        EXPECT_EQ(records[Slots].key_slot, nullptr);
        EXPECT_EQ(s.sim.keys.size(), keys_left);
        // Frees a slot from the middle, so the next prompt has to find a gap and can't just go on
        // from the last slot used.
        files.release_key_slot(records[3]);
        EXPECT_TRUE(files.password_prompt(records[Slots]));
        EXPECT_EQ(records[Slots].key_slot->verifier, password_lock_word("P15"));
    });
}

// The 24th character rings the bell and drops the whole entry, itself included. If the X were kept
// as the start of the new entry, the 23 letters typed next would reach 24 again and ring a second
// bell.
TEST(LockedFile, TwentyThreeCharactersWorkAndATwentyFourthStartsAfresh) {
    const std::string longest = "ABCDEFGHIJKLMNOPQRSTUVW";
    ASSERT_EQ(longest.size(), 23u);
    Scenario s;
    s.write_file("LOCKED.DAT", locked_file(password_lock_word(longest), Plain, longest));
    std::string row_after_24th;
    unsigned bells_after_24th = 0;
    type_text(s.sim, longest + "X");
    // Runs between the keys queued before it and those queued after it, so it sees the screen just
    // after the X.
    s.then([&](SimMachine& m) {
        row_after_24th = m.row_text(23);
        bells_after_24th = m.bells();
    });
    type_text(s.sim, longest);
    s.press(bios::Enter);
    const Opened o = open_and_read(s, "LOCKED.DAT", static_cast<uint16_t>(16 + Plain.size()));
    ASSERT_TRUE(o.result.ok());
    EXPECT_EQ(o.bytes.substr(16), Plain);
    EXPECT_EQ(bells_after_24th, 1u);
    // After the fresh start the row no longer shows the file name, which would otherwise follow
    // "Enter Password" in brackets.
    EXPECT_EQ(row_after_24th.substr(0, 17), "Enter Password:  ");
    EXPECT_EQ(s.sim.bells(), 1u);
}

TEST(LockedFile, PromptStandsOnRow23WithoutWhatIsTypedAndGoesAtTheEnd) {
    Scenario s;
    s.write_file("LOCKED.DAT", locked_file(password_lock_word(Password), Plain, Password));
    std::string during;
    uint8_t label_attribute = 0;
    CursorPosition cursor{};
    type_text(s.sim, "SECR");
    s.then([&](SimMachine& m) {
        during = m.row_text(23);
        label_attribute = m.cell(23, 0).attribute;
        cursor = m.cursor();
    });
    type_text(s.sim, "ET");
    s.press(bios::Enter);
    // Reading only the header is enough, since the prompt belongs to the open and not to the read.
    ASSERT_TRUE(open_and_read(s, "LOCKED.DAT", 16).result.ok());
    const std::string prompt = "Enter Password (LOCKED.DAT): ";
    // The prompt is 29 characters, so the other 51 columns must be blank although four letters
    // have been typed. The cursor likewise stays at column 29.
    EXPECT_EQ(during, prompt + std::string(80 - prompt.size(), ' '));
    EXPECT_EQ(label_attribute, 0x0F);
    EXPECT_EQ(cursor.row, 23);
    EXPECT_EQ(cursor.column, prompt.size());
    EXPECT_EQ(s.text(23), "");
}

TEST(LockedFile, LockWordsUpTo15NeedNoPassword) {
    struct Case {
        uint16_t lock_word;
        std::string key;  // empty: the file is not locked and reads as it stands
    };
    // Only 1 and 2 select a built-in key; 0, 3 and 15 leave the body as it is stored.
    const Case cases[] = {{0, ""}, {1, std::string(test_key(1))}, {2, std::string(test_key(2))}, {3, ""}, {15, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock_word);
        Scenario s;
        const std::string body = c.key.empty() ? Plain : encipher_body(Plain, c.key);
        s.write_file("F.DAT", locked_header(c.lock_word) + body);
        // No keys are queued, so a prompt here would have nothing to read.
        const Opened o = open_and_read(s, "F.DAT", static_cast<uint16_t>(16 + Plain.size()));
        ASSERT_TRUE(o.result.ok());
        EXPECT_EQ(o.bytes.substr(16), Plain);
        EXPECT_EQ(s.text(23), "");
    }
    // Shorter than a header: not locked, whatever its first bytes say.
    Scenario s;
    // With all 16 header bytes, 4000h would be above 15 and ask for a password; cutting off one
    // byte makes the file plain data.
    const std::string short_file = locked_header(0x4000).substr(0, 15);
    s.write_file("SHORT.DAT", short_file);
    const Opened o = open_and_read(s, "SHORT.DAT", 15);
    ASSERT_TRUE(o.result.ok());
    EXPECT_EQ(o.bytes, short_file);
}

// A lock word from 0 to 15 never asks for a password, so a verifier in that range has to be moved
// out of it. Here 0 becomes 8000h.
TEST(LockedFile, VerifierUpTo15GetsItsTopBitSet) {
    // "B!" folds to 0000h: 'B' rotated right is 21h, and 21h combined with '!' is 0.
    ASSERT_EQ(password_lock_word("B!"), 0x8000);
    Scenario s;
    s.write_file("LOCKED.DAT", locked_file(0x8000, Plain, "B!"));
    type_text(s.sim, "b!");
    s.press(bios::Enter);
    const Opened o = open_and_read(s, "LOCKED.DAT", static_cast<uint16_t>(16 + Plain.size()));
    ASSERT_TRUE(o.result.ok());
    EXPECT_EQ(o.bytes.substr(16), Plain);
}

TEST(LockedFile, AnySpanReadsTheSamePlainBytes) {
    Scenario s;
    const std::string file = locked_file(2, Plain, test_key(2));
    s.write_file("LOCKED.DAT", file);
    // What the reads should give: the header as stored, then the deciphered body.
    const std::string whole = locked_header(2) + Plain;
    struct Span {
        uint32_t position;
        uint16_t count;
    };
    // In turn: the start of the body, the header with four body bytes, a span across the boundary
    // at 16, a single byte, a stretch inside the body, and one past the end. The positions also
    // jump back, so the key's place must follow from the file position and not from earlier reads.
    const Span spans[] = {{16, 4}, {0, 20}, {10, 12}, {17, 1}, {25, 13}, {40, 200}};
    with_file_library(s.sim, [&](FileLibrary& files) {
        std::vector<uint8_t> buffer(256);
        FileRecord record = file_record("LOCKED.DAT", file_mode::OpenExisting, file_access::ReadOnly, buffer.data());
        ASSERT_TRUE(files.file_open(record).ok());
        for (const Span& span : spans) {
            record.position = span.position;
            record.count = span.count;
            (void)files.file_read(record);  // the last span runs into the end of the file
            // Compares only the bytes that arrived. From position 40 the 72-byte file has 32 left,
            // and substr also stops at the end.
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + record.transferred),
                      whole.substr(span.position, span.count))
                << span.position << "+" << span.count;
        }
        EXPECT_TRUE(files.file_close(record).ok());
    });
}

// The same key has to encipher the four bytes according to their place in the file, and the caller
// must get its text back unchanged whether or not the write succeeds.
TEST(LockedFile, WritesAreEncipheredAndTheCallersBufferStaysPlain) {
    Scenario s;
    s.write_file("LOCKED.DAT", locked_file(1, Plain, test_key(1)));
    std::string word = "NEW!";
    with_file_library(s.sim, [&](FileLibrary& files) {
        FileRecord record =
            file_record("LOCKED.DAT", file_mode::OpenExisting, 0, reinterpret_cast<uint8_t*>(word.data()));
        ASSERT_TRUE(files.file_open(record).ok());
        // Position 20 is body offset 4, past the 16-byte header, so "quic" is replaced; the
        // expected text below uses the same offset.
        record.position = 20;
        record.count = 4;
        EXPECT_TRUE(files.file_write(record).ok());
        EXPECT_EQ(word, "NEW!");
        EXPECT_TRUE(files.file_close(record).ok());

        // A write that fails leaves the buffer plain too.
        FileRecord reader = file_record("LOCKED.DAT", file_mode::OpenExisting, file_access::ReadOnly,
                                        reinterpret_cast<uint8_t*>(word.data()));
        ASSERT_TRUE(files.file_open(reader).ok());
        reader.position = 20;
        reader.count = 4;
        // Fails because the file was opened for reading only.
        EXPECT_TRUE(files.file_write(reader).failed());
        EXPECT_EQ(word, "NEW!");
        EXPECT_TRUE(files.file_close(reader).ok());
    });
    std::string expected = Plain;
    expected.replace(4, 4, "NEW!");
    // Enciphering the whole expected text again and comparing the complete file also shows that
    // the header and the bytes around the write are unchanged.
    EXPECT_EQ(s.read_file("LOCKED.DAT"), locked_file(1, expected, test_key(1)));
}

}  // namespace
}  // namespace ks::test
