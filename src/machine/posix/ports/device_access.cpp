/*
 * Judges from a file's owner, group and mode bits whether a user may read and write it, and words
 * the advice for one who may not. The credentials are gathered once and passed in with the stat
 * result, so the device itself is never opened here. Only the advice consults the group database.
 */
#include "machine/posix/ports/device_access.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace ks::posix {

Credentials current_credentials() {
    Credentials who;
    who.uid = getuid();
    who.gid = getgid();
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        who.groups.resize(static_cast<size_t>(count));
        const int got = getgroups(count, who.groups.data());
        // A failed second call gives -1, which becomes an empty list; a smaller count trims the
        // unused tail.
        who.groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    if (const passwd* pw = getpwuid(who.uid)) who.user = pw->pw_name;
    return who;
}

bool may_read_write(const struct stat& st, const Credentials& who) {
    constexpr auto rw = [](mode_t mode, mode_t read, mode_t write) { return (mode & read) && (mode & write); };
    if (who.uid == 0) return true;
    // Only the first class that matches counts: an owner facing mode 0060 is refused, even as a
    // member of the group.
    if (st.st_uid == who.uid) return rw(st.st_mode, S_IRUSR, S_IWUSR);
    const bool member =
        st.st_gid == who.gid || std::find(who.groups.begin(), who.groups.end(), st.st_gid) != who.groups.end();
    if (member) return rw(st.st_mode, S_IRGRP, S_IWGRP);
    return rw(st.st_mode, S_IROTH, S_IWOTH);
}

std::string group_name(gid_t gid) {
    if (const group* g = getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

std::string join_advice(const struct stat& st, const Credentials& who) {
    // Joining helps only when the group has both bits, so 0640 gives no advice.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    const std::string name = group_name(st.st_gid);
    // Listed in the group database but not in this session's groups: the user was added
    // after logging in.
    bool listed = false;
    if (const group* g = getgrgid(st.st_gid); g != nullptr && !who.user.empty()) {
        for (char** m = g->gr_mem; *m != nullptr && !listed; ++m) listed = who.user == *m;
    }
    if (listed) return "log in again: you are in the group " + name + ", but this session started before you joined it";
    // Without a passwd entry the name is empty, and the user's shell fills in $USER.
    const std::string user = who.user.empty() ? "$USER" : who.user;
    return "join the group " + name + " (sudo usermod -aG " + name + " " + user + ", then log in again)";
}

}  // namespace ks::posix
