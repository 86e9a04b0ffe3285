// The DOS file services over the host's POSIX files, shared by the sim and posix machines.
//
// Drives: A: to C: exist (a PC's two floppy drives and its hard disk, so that C: keeps its
// usual number 3 and selecting a drive answers 3 logical drives). A: and B: hold no disk:
// every path on them fails with "path not found" and their current directory with "invalid
// drive". Drive C: is a host directory (the directory the program was started in, or a test's
// temporary directory) and is always the current drive.
//
// Paths: "C:\DIR\FILE.TXT", "DIR\FILE", "..", "."; backslash and slash both separate. They are
// resolved by their components alone: ".." above the root stays at the root, as DOS does, so
// no DOS path reaches outside drive C:. A component matches a host name exactly or, failing
// that, regardless of the case of its ASCII letters; a new file gets the name as given.
// Symbolic links inside drive C: are followed as the host user set them up.
//
// Handles: 20 per process as in DOS; 0 to 4 belong to the standard devices, which this host
// does not provide (calls on them fail with "invalid handle"); 5 to 19 are files and devices.
// Sharing modes (function 3Dh from DOS 3.0) are kept in an in-process table: they refuse
// conflicting handles of this process, and do not lock against other host processes.
// Compatibility mode counts as deny-none.
//
// Character devices: NUL, and any device a machine adds by name (add_character_device). A host
// entry that is not a regular file (a directory, FIFO, device or socket) is not opened, without
// waiting on it: access denied, as for a file that cannot be read. A device starts in cooked
// mode, where a write stops before the first 1Ah (end-of-file) byte, as DOS does; in raw mode
// all bytes go through.
//
// DOS error numbers come from errno (dos_error_for).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "machine/hostdos/host_path.h"
#include "machine/machine.h"

namespace ks {

// The DOS error number for a host errno value.
uint16_t dos_error_for(int errno_value);

class HostDos {
public:
    static constexpr uint8_t LogicalDrives = 3;  // A:, B:, C:
    static constexpr uint8_t DriveC = 2;         // 0 = A:
    static constexpr int HandleCount = 20;
    static constexpr int FirstFileHandle = 5;  // 0-4: the standard devices

    // A device's write: takes the bytes and returns how many it accepted.
    using DeviceWrite = std::function<uint16_t(const uint8_t* bytes, uint16_t count)>;

    explicit HostDos(std::string drive_c_root);
    ~HostDos();
    HostDos(const HostDos&) = delete;
    HostDos& operator=(const HostDos&) = delete;

    const std::string& drive_c_root() const { return root_; }

    // Adds a character device that every directory knows by this name (with or without an
    // extension, in any case), like NUL or PRN.
    void add_character_device(std::string name, DeviceWrite write);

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

    // How a write of a disk file is made durable (fdatasync); tests put a failing one here.
    using Sync = int (*)(int fd);
    void set_sync(Sync sync) { sync_ = sync; }

private:
    // Sharing modes of an open mode's bits 4 to 6.
    enum class Sharing : uint8_t { Compatibility = 0, DenyAll = 1, DenyWrite = 2, DenyRead = 3, DenyNone = 4 };

    static constexpr int NulDevice = -1;
    static constexpr int HostDevice = -2;  // no named device: a host file

    struct Handle {
        bool open = false;
        int fd = -1;
        bool device = false;
        int device_index = HostDevice;  // NulDevice, HostDevice or an added device
        bool raw = false;
        bool can_read = false;
        bool can_write = false;
        Sharing sharing = Sharing::Compatibility;
        uint64_t file_id_device = 0;  // host st_dev and st_ino, for the sharing table
        uint64_t file_id_inode = 0;
        uint32_t position = 0;
        bool written = false;  // since open (device information bit 6)
        bool dirty = false;    // since the last flush
    };

    // A DOS path resolved to the host.
    struct Resolved {
        uint16_t error = 0;   // DOS error number; 0 when resolved
        DirList dirs;         // host names of the directories from the root
        HostName final;       // the last component as DOS gave it; empty when none
        HostName host_final;  // its host name: the matching entry, or as given
        bool final_exists = false;
        int device = HostDevice;  // a device name: NulDevice or an added device's index
        bool is_device = false;
    };

    Resolved resolve(const char* dos_path) const;
    HostPath host_dir(const DirList& dirs) const;
    int find_device(std::string_view component) const;
    Handle* handle_at(uint16_t handle);
    int free_handle() const;
    bool sharing_conflict(uint64_t dev, uint64_t ino, bool reading, bool writing, Sharing sharing) const;
    DosResult open_device(int device_index, bool reading, bool writing);
    DosResult open_host_fd(int fd, bool reading, bool writing, Sharing sharing);

    std::string root_;
    DirList current_dir_;  // host names of C:'s current directory
    std::array<Handle, HandleCount> handles_{};
    struct Device {
        std::string name;
        DeviceWrite write;
    };
    std::vector<Device> devices_;
    Sync sync_ = ::fdatasync;
};

}  // namespace ks
