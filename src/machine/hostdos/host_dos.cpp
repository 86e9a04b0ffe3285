#include "machine/hostdos/host_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ks {

namespace {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Characters a DOS name component cannot hold.
bool valid_component(std::string_view component) {
    for (unsigned char c : component) {
        if (c < 0x20 || std::strchr("\"*+,:;<=>?[]|", c) != nullptr) return false;
    }
    return true;
}

// The part of a component before its extension.
std::string_view stem(std::string_view component) {
    const std::size_t dot = component.find('.');
    return dot == std::string_view::npos ? component : component.substr(0, dot);
}

}  // namespace

uint16_t dos_error_for(int errno_value) {
    switch (errno_value) {
        case ENOENT: return dos_error::FileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return dos_error::PathNotFound;
        case EMFILE:
        case ENFILE: return dos_error::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return dos_error::AccessDenied;
        case EBADF: return dos_error::InvalidHandle;
        case ENOSPC:
        case EDQUOT: return dos_error::DiskFull;
        case EEXIST: return dos_error::FileExists;
        case EBUSY:
        case EAGAIN: return dos_error::SharingViolation;
        case ENXIO:
        case ENODEV: return dos_error::NotReady;
        case EIO: return dos_error::GeneralFailure;
        default: return dos_error::GeneralFailure;
    }
}

HostDos::HostDos(std::string drive_c_root) : root_(std::move(drive_c_root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

HostDos::~HostDos() {
    for (Handle& h : handles_) {
        if (h.open && h.fd >= 0) ::close(h.fd);
    }
}

void HostDos::add_character_device(std::string name, DeviceWrite write) {
    devices_.push_back({std::move(name), std::move(write)});
}

// ---- Paths ----

HostPath HostDos::host_dir(const DirList& dirs) const {
    HostPath path(root_);
    if (!dirs.empty()) {
        path += '/';
        path += dirs.path().view();
    }
    return path;
}

int HostDos::find_device(std::string_view component) const {
    const std::string_view name = stem(component);
    if (same_ignoring_case(name, "NUL")) return NulDevice;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (same_ignoring_case(name, devices_[i].name)) return static_cast<int>(i);
    }
    return HostDevice;
}

namespace {

// The host name in a directory for a DOS component: the exact name when it exists, else the
// first (in byte order) that differs only in the case of ASCII letters; empty when none.
HostName find_entry(const HostPath& dir, std::string_view component) {
    struct stat st;
    if (::stat((dir + '/' + component).c_str(), &st) == 0) return component;
    HostName found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            if (same_ignoring_case(name, component) && (found.empty() || name < found.view())) found = name;
        }
        ::closedir(d);
    }
    return found;
}

bool is_directory(const HostPath& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory still named in its parent: one deleted while a process stands in it has no links.
bool is_live_directory(const HostPath& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

}  // namespace

HostDos::Resolved HostDos::resolve(const char* dos_path) const {
    Resolved r;
    std::string_view path = dos_path;
    if (path.size() >= 2 && path[1] == ':') {
        if (ascii_upper(path[0]) != 'A' + DriveC) {
            r.error = dos_error::PathNotFound;  // A: and B: hold no disk; no drive past C:
            return r;
        }
        path.remove_prefix(2);
    }
    if (!path.empty() && is_separator(path[0])) {
        path.remove_prefix(1);
    } else {
        r.dirs = current_dir_;
    }

    // Components in order; the last one (when the path does not end in a separator) is the
    // final name, every other one a directory.
    while (!path.empty()) {
        std::size_t end = 0;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view component = path.substr(0, end);
        const bool last = end == path.size();
        path.remove_prefix(last ? end : end + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!r.dirs.empty()) r.dirs.pop_back();  // the root's parent is the root
            continue;
        }
        if (!valid_component(component)) {
            r.error = last ? dos_error::FileNotFound : dos_error::PathNotFound;
            return r;
        }
        if (component.size() > NAME_MAX) {
            r.error = dos_error::PathNotFound;  // as the host answers a name that is too long
            return r;
        }
        if (last) {
            r.final = component;
            break;
        }
        const HostPath dir = host_dir(r.dirs);
        const HostName host = find_entry(dir, component);
        if (host.empty() || !is_directory(dir + '/' + host.view())) {
            r.error = dos_error::PathNotFound;
            return r;
        }
        r.dirs.push_back(host.view());
    }

    if (r.final.empty()) return r;
    r.device = find_device(r.final.view());
    if (r.device != HostDevice) {
        r.is_device = true;
        return r;
    }
    const HostPath dir = host_dir(r.dirs);
    if (!is_directory(dir)) {
        r.error = dos_error::PathNotFound;
        return r;
    }
    r.host_final = find_entry(dir, r.final.view());
    r.final_exists = !r.host_final.empty();
    if (!r.final_exists) r.host_final = r.final;
    return r;
}

// ---- Drives and directories ----

uint8_t HostDos::current_drive() { return DriveC; }

// Only C: holds a disk, so it stays the current drive.
uint8_t HostDos::select_drive(uint8_t) { return LogicalDrives; }

DosResult HostDos::get_current_directory(uint8_t drive, char* out64) {
    out64[0] = '\0';
    if (drive != 0 && drive != DriveC + 1) return DosResult::failure(dos_error::InvalidDrive);
    // A directory that has gone or cannot be searched can no longer be used.
    const HostPath dir = host_dir(current_dir_);
    if (!is_live_directory(dir) || ::access(dir.c_str(), X_OK) != 0) {
        return DosResult::failure(dos_error::InvalidDrive);
    }
    const std::string_view dirs = current_dir_.path().view();
    if (dirs.size() > 63) return DosResult::failure(dos_error::InvalidDrive);
    for (std::size_t i = 0; i < dirs.size(); ++i) out64[i] = dirs[i] == '/' ? '\\' : ascii_upper(dirs[i]);
    out64[dirs.size()] = '\0';
    return DosResult::success();
}

DosResult HostDos::change_directory(const char* path) {
    if (path[0] == '\0') return DosResult::failure(dos_error::PathNotFound);
    Resolved r = resolve(path);
    if (r.error != 0 || r.is_device) return DosResult::failure(dos_error::PathNotFound);
    if (!r.final.empty()) {
        if (!r.final_exists || !is_directory(host_dir(r.dirs) + '/' + r.host_final.view())) {
            return DosResult::failure(dos_error::PathNotFound);
        }
        r.dirs.push_back(r.host_final.view());
    }
    // The current directory, as 47h reports it, must fit its 64 bytes (each name and its
    // separator).
    const std::size_t length = r.dirs.empty() ? 0 : r.dirs.path().size() + 1;
    if (length > 64 || r.dirs.path().too_long()) return DosResult::failure(dos_error::PathNotFound);
    current_dir_ = r.dirs;
    return DosResult::success();
}

// ---- Handles ----

HostDos::Handle* HostDos::handle_at(uint16_t handle) {
    if (handle < FirstFileHandle || handle >= HandleCount || !handles_[handle].open) return nullptr;
    return &handles_[handle];
}

int HostDos::free_handle() const {
    for (int h = FirstFileHandle; h < HandleCount; ++h) {
        if (!handles_[h].open) return h;
    }
    return -1;
}

bool HostDos::sharing_conflict(uint64_t dev, uint64_t ino, bool reading, bool writing, Sharing sharing) const {
    auto denies_read = [](Sharing s) { return s == Sharing::DenyAll || s == Sharing::DenyRead; };
    auto denies_write = [](Sharing s) { return s == Sharing::DenyAll || s == Sharing::DenyWrite; };
    for (const Handle& h : handles_) {
        if (!h.open || h.device || h.file_id_device != dev || h.file_id_inode != ino) continue;
        if ((denies_read(h.sharing) && reading) || (denies_write(h.sharing) && writing)) return true;
        if ((denies_read(sharing) && h.can_read) || (denies_write(sharing) && h.can_write)) return true;
    }
    return false;
}

DosResult HostDos::open_device(int device_index, bool reading, bool writing) {
    const int h = free_handle();
    if (h < 0) return DosResult::failure(dos_error::TooManyOpenFiles);
    Handle& handle = handles_[h];
    handle = Handle{};
    handle.open = true;
    handle.device = true;
    handle.device_index = device_index;
    handle.can_read = reading;
    handle.can_write = writing;
    return DosResult::success(static_cast<uint16_t>(h));
}

// Takes an opened host descriptor into the handle table (a free handle must exist).
DosResult HostDos::open_host_fd(int fd, bool reading, bool writing, Sharing sharing) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return DosResult::failure(dos_error_for(e));
    }
    // Only regular files are files here: a directory, FIFO, device or socket that a DOS
    // name reaches (through a link) is refused, as a file that cannot be opened.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return DosResult::failure(dos_error::AccessDenied);
    }
    if (sharing_conflict(st.st_dev, st.st_ino, reading, writing, sharing)) {
        ::close(fd);
        return DosResult::failure(dos_error::SharingViolation);
    }
    const int h = free_handle();
    Handle& handle = handles_[h];
    handle = Handle{};
    handle.open = true;
    handle.fd = fd;
    handle.device_index = HostDevice;
    handle.can_read = reading;
    handle.can_write = writing;
    handle.sharing = sharing;
    handle.file_id_device = st.st_dev;
    handle.file_id_inode = st.st_ino;
    return DosResult::success(static_cast<uint16_t>(h));
}

DosResult HostDos::open(const char* name, uint8_t open_mode) {
    const uint8_t access = open_mode & 0x07;
    const uint8_t sharing_bits = (open_mode >> 4) & 0x07;
    if (access > 2 || sharing_bits > 4) return DosResult::failure(dos_error::InvalidAccess);
    const bool reading = access != 1;
    const bool writing = access != 0;
    const Sharing sharing = static_cast<Sharing>(sharing_bits);

    const Resolved r = resolve(name);
    if (r.error != 0) return DosResult::failure(r.error);
    if (r.is_device) return open_device(r.device, reading, writing);
    if (r.final.empty() || !r.final_exists) return DosResult::failure(dos_error::FileNotFound);
    if (free_handle() < 0) return DosResult::failure(dos_error::TooManyOpenFiles);

    // Non-blocking, so that a FIFO without a writer cannot hold the open up.
    const int flags = (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const HostPath path = host_dir(r.dirs) + '/' + r.host_final.view();
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return DosResult::failure(dos_error_for(errno));
    return open_host_fd(fd, reading, writing, sharing);
}

DosResult HostDos::create(const char* name, uint16_t attributes) {
    // Volume labels and directories are not made through create.
    if (attributes & 0x18) return DosResult::failure(dos_error::AccessDenied);
    const Resolved r = resolve(name);
    if (r.error != 0) return DosResult::failure(r.error == dos_error::FileNotFound ? dos_error::PathNotFound : r.error);
    if (r.is_device) return open_device(r.device, true, true);
    if (r.final.empty()) return DosResult::failure(dos_error::PathNotFound);
    if (free_handle() < 0) return DosResult::failure(dos_error::TooManyOpenFiles);

    const HostPath path = host_dir(r.dirs) + '/' + r.host_final.view();
    // A file that another handle holds with a deny mode cannot be emptied.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return DosResult::failure(dos_error::AccessDenied);
        if (sharing_conflict(st.st_dev, st.st_ino, true, true, Sharing::Compatibility)) {
            return DosResult::failure(dos_error::SharingViolation);
        }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return DosResult::failure(dos_error_for(errno));
    if (attributes & 0x01) ::fchmod(fd, 0444);  // read-only: this handle may still write
    return open_host_fd(fd, true, true, Sharing::Compatibility);
}

DosResult HostDos::close(uint16_t handle) {
    Handle* h = handle_at(handle);
    if (h == nullptr) return DosResult::failure(dos_error::InvalidHandle);
    const int fd = h->fd;
    *h = Handle{};
    if (fd >= 0 && ::close(fd) != 0) return DosResult::failure(dos_error_for(errno));
    return DosResult::success();
}

DosResult HostDos::read(uint16_t handle, void* buffer, uint16_t count) {
    Handle* h = handle_at(handle);
    if (h == nullptr) return DosResult::failure(dos_error::InvalidHandle);
    if (!h->can_read) return DosResult::failure(dos_error::AccessDenied);
    if (h->fd < 0) return DosResult::success(0);  // NUL and added devices have nothing to read
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint16_t done = 0;
    while (done < count) {
        const ssize_t n = h->device
                              ? ::read(h->fd, bytes + done, count - done)
                              : ::pread(h->fd, bytes + done, count - done, static_cast<off_t>(h->position) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done > 0) break;
            return DosResult::failure(dos_error_for(errno));
        }
        if (n == 0) break;
        done = static_cast<uint16_t>(done + n);
        if (h->device) break;  // a stream hands over what it has
    }
    if (!h->device) h->position += done;
    return DosResult::success(done);
}

DosResult HostDos::write(uint16_t handle, const void* buffer, uint16_t count) {
    Handle* h = handle_at(handle);
    if (h == nullptr) return DosResult::failure(dos_error::InvalidHandle);
    if (!h->can_write) return DosResult::failure(dos_error::AccessDenied);
    const auto* bytes = static_cast<const uint8_t*>(buffer);

    if (h->device) {
        uint16_t n = count;
        if (!h->raw) {
            // Cooked mode: the output ends before an end-of-file byte.
            const auto* eof = std::find(bytes, bytes + count, 0x1A);
            n = static_cast<uint16_t>(eof - bytes);
        }
        if (n == 0) return DosResult::success(0);
        if (h->device_index == NulDevice) return DosResult::success(n);
        if (h->device_index >= 0) {
            const uint16_t taken = devices_[h->device_index].write(bytes, n);
            return DosResult::success(std::min(taken, n));
        }
        uint16_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(h->fd, bytes + done, n - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                if (done > 0) break;
                return DosResult::failure(dos_error_for(errno));
            }
            done = static_cast<uint16_t>(done + w);
        }
        return DosResult::success(done);
    }

    h->written = true;
    h->dirty = true;
    if (count == 0) {
        // A write of no bytes sets the file's length to the position.
        if (::ftruncate(h->fd, static_cast<off_t>(h->position)) != 0) return DosResult::failure(dos_error_for(errno));
        return DosResult::success(0);
    }
    uint16_t done = 0;
    while (done < count) {
        const ssize_t w = ::pwrite(h->fd, bytes + done, count - done, static_cast<off_t>(h->position) + done);
        if (w < 0) {
            if (errno == EINTR) continue;
            // A full disk is a short write without an error, as in DOS.
            if (errno == ENOSPC || errno == EDQUOT || done > 0) break;
            return DosResult::failure(dos_error_for(errno));
        }
        done = static_cast<uint16_t>(done + w);
    }
    h->position += done;
    // The program flushes after every write and counts on it: the bytes are on the disk when
    // the write succeeds, and a flush the disk refuses is a failed write.
    if (done > 0 && sync_(h->fd) != 0 && errno != EINVAL && errno != EROFS) {
        return DosResult::failure(errno == ENOSPC || errno == EDQUOT ? dos_error::DiskFull : dos_error::WriteFault);
    }
    h->dirty = false;
    return DosResult::success(done);
}

DosSeekResult HostDos::seek(uint16_t handle, SeekOrigin origin, int32_t offset) {
    Handle* h = handle_at(handle);
    if (h == nullptr) return {true, 0, dos_error::InvalidHandle};
    if (h->device) return {false, 0, 0};  // a device has no file pointer
    int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Start:
            // From the start, CX:DX is an unsigned position.
            h->position = static_cast<uint32_t>(offset);
            return {false, h->position, 0};
        case SeekOrigin::Current: base = h->position; break;
        case SeekOrigin::End: {
            struct stat st;
            if (::fstat(h->fd, &st) != 0) return {true, 0, dos_error_for(errno)};
            // A DOS file ends at 4 GiB - 1: of a larger host file DOS sees that much.
            base = std::min<int64_t>(st.st_size, 0xFFFFFFFF);
            break;
        }
        default: return {true, 0, dos_error::InvalidFunction};
    }
    const int64_t target = base + offset;
    // DOS would let the pointer wrap round below the start; this host refuses it.
    if (target < 0 || target > 0xFFFFFFFF) return {true, 0, dos_error::InvalidFunction};
    h->position = static_cast<uint32_t>(target);
    return {false, h->position, 0};
}

DosResult HostDos::get_device_info(uint16_t handle) {
    Handle* h = handle_at(handle);
    if (h == nullptr) return DosResult::failure(dos_error::InvalidHandle);
    if (h->device) {
        uint16_t info = device_info::IsDevice;
        if (h->raw) info |= device_info::Raw;
        if (h->device_index == NulDevice) info |= 0x0004;
        return DosResult::success(info);
    }
    // A disk file: its drive number, and bit 6 while it has not been written.
    uint16_t info = DriveC;
    if (!h->written) info |= 0x0040;
    return DosResult::success(info);
}

DosResult HostDos::set_device_info(uint16_t handle, uint16_t info) {
    Handle* h = handle_at(handle);
    if (h == nullptr) return DosResult::failure(dos_error::InvalidHandle);
    if (!h->device || (info & 0xFF00) != 0) return DosResult::failure(dos_error::InvalidFunction);
    h->raw = (info & device_info::Raw) != 0;
    return DosResult::success();
}

// Every byte written so far reaches the disk.
void HostDos::flush_buffers() {
    for (Handle& h : handles_) {
        if (h.open && h.dirty && h.fd >= 0) {
            ::fsync(h.fd);
            h.dirty = false;
        }
    }
}

}  // namespace ks
