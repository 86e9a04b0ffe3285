// The DOS file services over the host's POSIX files, shared by the sim and posix machines.
// Drive C: is a host directory (the directory the program was started in, or a test's
// temporary directory); files are ordinary files there and DOS error numbers come from errno.
#pragma once

#include <string>

#include "machine/machine.h"

namespace ks {

class HostDos {
public:
    explicit HostDos(std::string drive_c_root);
    ~HostDos();
    HostDos(const HostDos&) = delete;
    HostDos& operator=(const HostDos&) = delete;

    const std::string& drive_c_root() const { return root_; }

    uint8_t current_drive();
    uint8_t select_drive(uint8_t drive);
    DosResult get_current_directory(uint8_t drive, char* out64);
    DosResult change_directory(const char* path);
    DosResult create(const char* name, uint16_t attributes);
    DosResult open(const char* name, uint8_t open_mode);
    DosResult close(uint16_t handle);
    DosResult read(uint16_t handle, void* buffer, uint16_t count);
    DosResult write(uint16_t handle, const void* buffer, uint16_t count);
    DosSeekResult seek(uint16_t handle, SeekOrigin origin, int32_t offset);
    DosResult get_device_info(uint16_t handle);
    DosResult set_device_info(uint16_t handle, uint16_t info);
    void flush_buffers();

private:
    std::string root_;
};

}  // namespace ks
