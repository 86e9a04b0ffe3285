#include "files/file_library.h"

namespace ks {

// File operations are not written yet: every file call fails plainly.
Result FileLibrary::file_open(FileRecord& record) {
    if (record.mode & file_mode::Device) return Result::success();
    record.handle = NoHandle;
    return Result::failure(error_code::FileNotFound);
}

Result FileLibrary::file_read(FileRecord& record) {
    record.transferred = 0;
    return Result::failure(error_code::EndOfFile);
}

Result FileLibrary::file_write(FileRecord& record) {
    if (record.mode & file_mode::Device) {
        // A device record's bytes go to the port drivers.
        if (device_writer_ == nullptr) return Result::failure();
        return device_writer_->device_write(record);
    }
    return Result::failure(error_code::AccessDenied);
}

Result FileLibrary::file_close(FileRecord& record) {
    if (record.handle == NoHandle) return Result::failure(error_code::CloseError);
    record.handle = NoHandle;
    return Result::success();
}

}  // namespace ks
