#include "posix/binary.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace ks::posix::test {

std::string keystrike_path() {
    const char* dir = std::getenv("KS_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/keystrike";
}

std::string binary_path(const std::string& name) {
    const char* dir = std::getenv("KS_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "keystrike-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

void TempDir::share(bool writable) const { ::chmod(path_.c_str(), writable ? 0777 : 0755); }

std::vector<std::string> as_unprivileged_user() {
    if (geteuid() != 0) return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

RunResult run_keystrike(const std::vector<std::string>& args, const std::string& cwd, const std::string& home,
                        const std::vector<std::string>& wrapper) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    const std::string binary = keystrike_path();
    std::vector<std::string> env_strings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                            "TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv;
    for (const std::string& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    RunResult result;
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0 && poll(fds, 2, 10'000) > 0) {
        for (pollfd& f : fds) {
            if (f.fd < 0 || f.revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(f.fd);
                f.fd = -1;
                --open_fds;
                continue;
            }
            (f.fd == out[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        }
    }
    for (pollfd& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace ks::posix::test
