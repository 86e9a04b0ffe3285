/*
 * Starts an Xvfb server and other X programs as child processes with posix_spawnp, and talks to
 * the display through short-lived clients whose standard output comes back through a pipe. The
 * constructor fills name_ only when the server has reported its display number; spawn and run then
 * pass that name to their children as DISPLAY. Processes from spawn stay in children_ until the
 * destructor, which ends them before the server they draw on. Clients started by run are reaped
 * before it returns.
 */
#include "posix/x_display.h"
#include "support/poll_until.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace ks::posix::test {

namespace {

using std::chrono::milliseconds;

// The pointers lead into the strings themselves, so the vector given must outlive the result and
// stay unchanged while it is used. The null at the end is what closes an argv or envp array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Waits for a child for up to the time given; kills it after that. Its exit status, or -1.
int reap(pid_t pid, milliseconds patience) {
    int status = 0;
    // With WNOHANG, 0 means still running. A pid that was already reaped gives -1, which also ends
    // the wait; status then stays 0 and reads as exit code 0.
    if (!ks::test::poll_until([&] { return waitpid(pid, &status, WNOHANG) != 0; }, patience, milliseconds(5))) {
        kill(pid, SIGKILL);
        // After SIGKILL this wait may block, since the child cannot refuse to end, and it leaves
        // no zombie behind.
        waitpid(pid, &status, 0);
        return -1;
    }
    // A child that died of a signal gives -1 too, just like one that ran out of time.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty entries, as in "/bin::/usr/bin", are skipped and not taken as the current
        // directory.
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Each early return leaves name_ empty, which is how ok() tells that no server came up.
XDisplay::XDisplay() {
    if (!on_path("Xvfb")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    // -displayfd: the server picks a free display and writes its number.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    auto argv = pointers(args);
    const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        server_ = -1;
        ::close(fds[0]);
        return;
    }
    std::string number;
    bool ended = false;
    ks::test::poll_until(
        [&] {
            pollfd p{fds[0], POLLIN, 0};
            // The poll itself waits up to 100 ms, so the outer loop can have an interval of 0
            // without spinning.
            if (poll(&p, 1, 100) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0) {
                char c[16];
                const ssize_t n = ::read(fds[0], c, sizeof c);
                // The parent has closed its own write end, so a server that exits without an
                // answer gives end of file here and the wait stops long before its 60 seconds.
                if (n <= 0) ended = true;
                else number.append(c, static_cast<size_t>(n));
            }
            // The number may arrive in pieces; only the newline shows that it is whole.
            return ended || number.find('\n') != std::string::npos;
        },
        milliseconds(60000), milliseconds(0));
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // With the newline trimmed, "99\n" becomes ":99".
    if (!number.empty()) name_ = ":" + number;
}

XDisplay::~XDisplay() {
    for (pid_t child : children_) {
        // A negative pid signals the whole process group. spawn made each child the leader of its
        // own, so the group's id is the child's pid.
        kill(-child, SIGTERM);
        // Dying of the SIGTERM also counts as -1, so what is left of the group then gets SIGKILL
        // as well.
        if (reap(child, milliseconds(3000)) == -1) kill(-child, SIGKILL);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        reap(server_, milliseconds(5000));
    }
}

pid_t XDisplay::spawn(const std::vector<std::string>& command, const std::vector<std::string>& env,
                      const std::string& log_path) {
    std::vector<std::string> args = command;
    // The child gets just these variables and DISPLAY; nothing is inherited from the test's own
    // environment.
    std::vector<std::string> environment = env;
    environment.push_back("DISPLAY=" + name_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This must follow the open of descriptor 1: it makes errors share the log's file offset, so
    // the two streams do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Its own process group, so that the emulator's children end with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    auto argv = pointers(args);
    auto envp = pointers(environment);
    const int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return -1;
    children_.push_back(pid);
    return pid;
}

bool XDisplay::ended(pid_t pid) {
    int status = 0;
    // A pid that is already reaped gives -1, so asking again after the end still answers true.
    return waitpid(pid, &status, WNOHANG) != 0;
}

std::string XDisplay::run(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"DISPLAY=" + name_, "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                            "LC_ALL=C.UTF-8"};
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    auto argv = pointers(args);
    auto envp = pointers(environment);
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string result;
    if (spawned == 0) {
        char buffer[1024];
        pollfd p{out[0], POLLIN, 0};
        // Reads until end of file, which can come only because the parent's write end is closed.
        // Ten seconds without output also end the loop, and the text read so far is returned.
        while (poll(&p, 1, 10000) > 0) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            result.append(buffer, static_cast<size_t>(n));
        }
        // Reaped only after the reading, since a client blocked on a full pipe would never exit.
        reap(pid, milliseconds(10000));
    }
    ::close(out[0]);
    return result;
}

void XDisplay::add_keysyms(const std::vector<std::string>& keysyms) {
    // "keycode  93 =" with nothing after it: a free key code.
    const std::string map = run("xmodmap", {"-pke"});
    std::vector<std::string> args;
    size_t next = 0;
    size_t at = 0;
    // Free key codes are handed out in the order xmodmap lists them; if they run out first, the
    // remaining keysyms are left without a key.
    while (next < keysyms.size() && (at = map.find("keycode", at)) != std::string::npos) {
        const size_t end = map.find('\n', at);
        const std::string line = map.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Moves on to the line's end, so that the next search cannot find the same line again.
        at = end == std::string::npos ? map.size() : end;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.find_first_not_of(' ', equals + 1) != std::string::npos) continue;
        args.push_back("-e");
        // For the keysym EuroSign, the line "keycode  93 =" becomes "keycode  93 = EuroSign".
        args.push_back(line.substr(0, equals) + "= " + keysyms[next++]);
    }
    if (!args.empty()) run("xmodmap", args);
}

std::string XDisplay::wait_for_window(milliseconds patience) {
    std::string found;
    ks::test::poll_until(
        [&] {
            // A window with a name: the emulator's own top window, not the root or a child.
            found = xdotool({"search", "--onlyvisible", "--name", "."});
            while (!found.empty() && found.back() == '\n') found.pop_back();
            return !found.empty();
        },
        patience, milliseconds(100));
    // Of several windows, one to a line, the last is taken. With a single line rfind gives npos,
    // and npos + 1 is 0, so the whole string is returned.
    return found.empty() ? found : found.substr(found.rfind('\n') + 1);
}

}  // namespace ks::posix::test
