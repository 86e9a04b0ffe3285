/*
 * Opens, reads, writes and closes files through DOS, with the caller's FileRecord holding handle,
 * position and size between calls. file_open builds the name in full_name_, opens or creates the
 * file, and finish_open then fills the record and hands it to lock_check. Reads and writes seek to
 * the record's position first, so they do not depend on where an earlier call left the DOS file
 * pointer. file_cipher runs after a read and on both sides of a write to a file.
 */
#include "files/file_library.h"

#include <algorithm>
#include <cstring>

#include "files/file_names.h"

namespace ks {

namespace {

// DOS 3 open modes: access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t ReadDenyNone = 0x40;
constexpr uint8_t ReadWriteDenyAll = 0x12;
constexpr uint8_t ReadWriteDenyWrite = 0x22;
constexpr uint8_t ReadWriteDenyNone = 0x42;
// DOS 2 knows access only.
constexpr uint8_t ReadAccess = 0x00;
constexpr uint8_t ReadWriteAccess = 0x02;

constexpr uint16_t NormalAttributes = 0;

// The codes that open and create pass on as they are.
bool kept_dos_error(uint16_t dos_error) {
    return dos_error == dos_error::TooManyOpenFiles || dos_error == dos_error::AccessDenied;
}

}  // namespace

void FileLibrary::attach_console(Screen& screen, Keyboard& keyboard) {
    screen_ = &screen;
    keyboard_ = &keyboard;
}

// Until this is called both values are 0: opens use the DOS 2 modes, and get_full_path accepts no
// drive letter.
void FileLibrary::set_dos_facts(uint8_t major_version, uint8_t logical_drives) {
    dos_major_ = major_version;
    logical_drives_ = logical_drives;
}

Result FileLibrary::build_dos_name(const FileRecord& record) {
    if (record.name == nullptr) return Result::failure(error_code::InvalidFileName);
    std::size_t used = 0;
    const char* name = record.name;
    if (record.path_selector != 0) {
        const PathPrefix* prefix = path_prefixes_ ? path_prefixes_->entry(record.path_selector) : nullptr;
        if (prefix == nullptr || prefix->length > prefix->text.size())
            return Result::failure(error_code::InvalidFileName);
        std::memcpy(full_name_.data(), prefix->text.data(), prefix->length);
        used = prefix->length;
        // Behind a prefix only the base name counts, so A:\DIR\X.TXT adds just X.TXT. No separator
        // is put between the two; the prefix text must bring its own.
        name = base_name(name);
    }
    // A prefix and a name that do not fit the buffer together count as an invalid name.
    const std::size_t length = std::strlen(name);
    // The NUL needs a byte too: a 20-byte prefix takes a name of 59 characters, but not of 60.
    if (used + length >= full_name_.size()) return Result::failure(error_code::InvalidFileName);
    std::memcpy(full_name_.data() + used, name, length + 1);
    used += length;
    if (used > 0 && full_name_[used - 1] == '\\') return Result::failure(error_code::InvalidFileName);
    return Result::success();
}

uint8_t FileLibrary::dos_open_mode(uint8_t access) const {
    if (dos_major_ < 3) return (access & file_access::ReadOnly) ? ReadAccess : ReadWriteAccess;
    // The first matching bit decides, so a record with both ReadOnly and DenyAll is opened with
    // ReadDenyNone.
    if (access & file_access::ReadOnly) return ReadDenyNone;
    if (access & file_access::DenyAll) return ReadWriteDenyAll;
    if (access & file_access::DenyWrite) return ReadWriteDenyWrite;
    return ReadWriteDenyNone;
}

Result FileLibrary::file_open(FileRecord& record) {
    if (record.mode & file_mode::Device) return Result::success();
    // Cleared before anything can fail, so that closing after a failed open does not hand DOS an
    // old handle.
    record.handle = NoHandle;
    if (const Result built = build_dos_name(record); built.failed()) return built;
    record.transferred = 0;
    if (dos_major_ < 3) record.access &= static_cast<uint8_t>(~(file_access::DenyWrite | file_access::DenyAll));

    const uint8_t disposition = record.mode & file_mode::DispositionMask;
    if (disposition != file_mode::CreateOrEmpty) {
        const DosResult opened = machine_.dos_open(full_name_.data(), dos_open_mode(record.access));
        if (opened.ok()) {
            // For CreateNew the open is only a test: success proves that the file exists, so the
            // handle is given back.
            if (disposition == file_mode::CreateNew) {
                (void)machine_.dos_close(opened.value);
                return Result::failure(error_code::FileExists);
            }
            return finish_open(record, opened.value);
        }
        // These two errors do not show that the file is missing. Going on to dos_create could
        // empty an existing file, so every disposition stops here; any other error counts as not
        // found.
        if (kept_dos_error(opened.error())) return Result::failure(opened.error());
        if (disposition == file_mode::OpenExisting) return Result::failure(error_code::FileNotFound);
    }

    const DosResult created = machine_.dos_create(full_name_.data(), NormalAttributes);
    if (!created.ok()) return Result::failure(created.error());
    // A new file that cannot take a write has no room in its directory.
    if (!machine_.dos_write(created.value, full_name_.data(), 0).ok()) {
        (void)machine_.dos_close(created.value);
        return Result::failure(error_code::DirectoryFull);
    }
    (void)machine_.dos_close(created.value);
    // Opened again with the sharing that the access byte asks for. A failure here ends the
    // open with its DOS error rather than creating the file once more.
    const DosResult reopened = machine_.dos_open(full_name_.data(), dos_open_mode(record.access));
    if (!reopened.ok()) return Result::failure(reopened.error());
    return finish_open(record, reopened.value);
}

Result FileLibrary::finish_open(FileRecord& record, uint16_t handle) {
    record.handle = handle;
    const DosSeekResult end = machine_.dos_seek(handle, SeekOrigin::End, 0);
    // Begins as a copy of end, so that in append mode, where the second seek is left out, the test
    // below sees no failure from it.
    DosSeekResult start = end;
    if (end.ok() && !(record.mode & file_mode::Append)) start = machine_.dos_seek(handle, SeekOrigin::Start, 0);
    if (!end.ok() || !start.ok()) {
        (void)machine_.dos_close(handle);
        record.handle = NoHandle;
        return Result::failure(end.ok() ? start.error : end.error);
    }
    record.size = end.position;
    record.position = (record.mode & file_mode::Append) ? record.size : 0;
    // Comes last, when handle, size and position are set; its result becomes the result of
    // file_open.
    return lock_check(record);
}

Result FileLibrary::file_read(FileRecord& record) {
    const uint32_t start = record.position;
    const DosSeekResult moved = machine_.dos_seek(record.handle, SeekOrigin::Start, static_cast<int32_t>(start));
    if (!moved.ok()) {
        record.transferred = 0;
        return Result::failure(moved.error);
    }
    const DosResult read = machine_.dos_read(record.handle, record.buffer, record.count);
    if (!read.ok()) {
        record.transferred = 0;
        return Result::failure(read.error());
    }
    record.transferred = read.value;
    record.position += read.value;
    // The cipher gets the offset of the first byte read, saved before position moved on, and only
    // the bytes that arrived.
    file_cipher(record, start, read.value);
    // A short read reports EndOfFile but still delivers data: with count 100 and 40 bytes left,
    // transferred is 40 and position has advanced by 40.
    if (read.value < record.count) return Result::failure(error_code::EndOfFile);
    return Result::success();
}

Result FileLibrary::file_write(FileRecord& record) {
    if (record.mode & file_mode::Device) {
        if (device_writer_ == nullptr) return Result::failure();
        return device_writer_->device_write(record);
    }
    const uint32_t start = record.position;
    file_cipher(record, start, record.count);
    const Result written = write_to_file(record);
    machine_.dos_flush_buffers();
    // Meant to give the caller its plain bytes back, also after a failed write; this relies on the
    // cipher undoing itself. It needs the saved start, because write_to_file has moved the
    // position.
    file_cipher(record, start, record.count);
    return written;
}

// The write itself, with the raw-mode and retry rules; buffer and count stay as the caller
// set them.
Result FileLibrary::write_to_file(FileRecord& record) {
    uint32_t position = record.position;
    const uint8_t* bytes = record.buffer;
    uint16_t left = record.count;
    uint16_t done = 0;  // bytes written before a switch to raw mode
    bool switched = false;
    bool retried = false;
    // At most three attempts are made: the first, one after a switch to raw mode and one plain
    // retry. The seek in each pass puts the file pointer back to where that attempt must begin,
    // since a short write has moved it.
    for (;;) {
        const DosSeekResult moved = machine_.dos_seek(record.handle, SeekOrigin::Start, static_cast<int32_t>(position));
        const DosResult wrote =
            moved.ok() ? machine_.dos_write(record.handle, bytes, left) : DosResult::failure(moved.error);
        if (!wrote.ok()) {
            record.position = position;
            record.transferred = done;
            return Result::failure(wrote.error());
        }
        // A count of 0 also ends here on the first pass.
        if (wrote.value >= left) {
            done = static_cast<uint16_t>(done + left);
            position += left;
            break;
        }
        // Short: a character device in cooked mode goes on in raw mode with the rest.
        const DosResult info = machine_.dos_get_device_info(record.handle);
        // In cooked mode DOS stops output at a Ctrl-Z byte, which raw mode passes through. If 30
        // of 100 bytes went out, the next pass sends the other 70 and done goes from 30 to 100.
        // The mask clears the high byte, which DOS requires to be 0 when device information is
        // set.
        if (!switched && info.ok() && (info.value & device_info::IsDevice) && !(info.value & device_info::Raw) &&
            machine_.dos_set_device_info(record.handle, (info.value | device_info::Raw) & 0x00FF).ok()) {
            switched = true;
            position += wrote.value;
            bytes += wrote.value;
            left = static_cast<uint16_t>(left - wrote.value);
            done = static_cast<uint16_t>(done + wrote.value);
            continue;
        }
        // Anything else is tried once more from where this attempt began.
        if (retried) {
            // Bytes from the short attempt itself are not counted: if a disk file takes only 60 of
            // 100 bytes twice, transferred is 0 and position stays where it was.
            record.position = position;
            record.transferred = done;
            return Result::failure(error_code::DiskFull);
        }
        retried = true;
    }
    record.transferred = done;
    record.position = position;
    // Asks DOS for the size, as the write may have lengthened the file. If this seek fails, the
    // old size stays and the write still counts as done.
    const DosSeekResult end = machine_.dos_seek(record.handle, SeekOrigin::End, 0);
    if (end.ok()) record.size = end.position;
    return Result::success();
}

Result FileLibrary::file_close(FileRecord& record) {
    Result result = Result::success();
    if (record.handle == NoHandle) {
        result = Result::failure(error_code::CloseError);
    } else if (machine_.dos_close(record.handle).ok()) {
        // Only a successful close clears the handle; after a failed one the record still holds it.
        record.handle = NoHandle;
    } else {
        result = Result::failure(error_code::CloseError);
    }
    release_key_slot(record);
    return result;
}

}  // namespace ks
