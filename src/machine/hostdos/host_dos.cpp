#include "machine/hostdos/host_dos.h"

#include <utility>

namespace ks {

// Placeholder until the file services are written: drive C: exists, every file call fails.
HostDos::HostDos(std::string drive_c_root) : root_(std::move(drive_c_root)) {}
HostDos::~HostDos() = default;

uint8_t HostDos::current_drive() { return 2; }
uint8_t HostDos::select_drive(uint8_t) { return 3; }
DosResult HostDos::get_current_directory(uint8_t, char* out64) {
    out64[0] = '\0';
    return DosResult::success();
}
DosResult HostDos::change_directory(const char*) { return DosResult::failure(dos_error::PathNotFound); }
DosResult HostDos::create(const char*, uint16_t) { return DosResult::failure(dos_error::AccessDenied); }
DosResult HostDos::open(const char*, uint8_t) { return DosResult::failure(dos_error::FileNotFound); }
DosResult HostDos::close(uint16_t) { return DosResult::failure(dos_error::InvalidHandle); }
DosResult HostDos::read(uint16_t, void*, uint16_t) { return DosResult::failure(dos_error::InvalidHandle); }
DosResult HostDos::write(uint16_t, const void*, uint16_t) { return DosResult::failure(dos_error::InvalidHandle); }
DosSeekResult HostDos::seek(uint16_t, SeekOrigin, int32_t) { return {true, 0, dos_error::InvalidHandle}; }
DosResult HostDos::get_device_info(uint16_t) { return DosResult::failure(dos_error::InvalidHandle); }
DosResult HostDos::set_device_info(uint16_t, uint16_t) { return DosResult::failure(dos_error::InvalidHandle); }
void HostDos::flush_buffers() {}

}  // namespace ks
