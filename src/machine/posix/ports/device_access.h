// Who may open a device, and what a user who may not can do about it (the group to join).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace ks::posix {

// The user a decision is made for: the process's own, or a test's.
struct Credentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary groups of this session
    std::string user;           // the login name, for the advice
};

Credentials current_credentials();

// Whether the permission bits let the user read and write the file.
bool may_read_write(const struct stat& st, const Credentials& who);

// The name of a group, or its number when it has none.
std::string group_name(gid_t gid);

// For a device the user may not open: what to do, e.g. "join the group dialout (sudo usermod
// -aG dialout alice, then log in again)"; empty when no group may read and write it.
std::string join_advice(const struct stat& st, const Credentials& who);

}  // namespace ks::posix
