/*
 * Runs a program in a pane of its own tmux server so that a test can type at it and look at the
 * result. The constructor builds one shell command line that prepares the directory, runs the
 * program and then records its exit status. Later calls go through tmux(), which spawns a tmux
 * client for the same server and returns what it prints. Exit status and raw output come back
 * through hidden files in work_, which the waiting and counting methods read again at each call.
 */
#include "posix/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ks::posix::test {

namespace {

// A single quote can't be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// The unsigned parameter matters: a negative char would be widened with its sign, and byte e9
// would print as ffffffe9.
std::string hex_bytes_arg(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    return buffer;
}

// Tells apart the sessions of one process; the process id in the server name tells apart processes
// running at once.
int counter = 0;

}  // namespace

TmuxSession::TmuxSession(Options options) {
    server_ = "kstest-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    for (const auto& [name, content] : options.files) work_.write(name, content);
    if (options.prepare) options.prepare(work_);
    // The shell outlives a Ctrl+C that reaches keystrike's process group, to report the status.
    const std::string term = options.term.empty() ? " -u TERM" : " TERM=" + shell_quote(options.term);
    // The trap is a no-op handler rather than an ignored signal, because an ignored one would be
    // inherited by the program. The steps are joined with &&, so if cd or stty fails the program
    // never runs and the failing step's status is the one recorded.
    std::string command = "trap : INT; cd " +
                          shell_quote(options.directory.empty() ? work_.path() : options.directory) +
                          (options.directory_deleted ? " && mkdir gone && cd gone && rmdir ../gone" : "") +
                          (options.stty.empty() ? "" : " && stty " + options.stty) + " && env -u TMUX" + term +
                          " LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=" + shell_quote(home_.path()) +
                          " XDG_CONFIG_HOME=" + shell_quote(home_.path() + "/config") + " ";
    for (const auto& [name, value] : options.env) command += name + "=" + shell_quote(value) + " ";
    command += shell_quote(options.program.empty() ? keystrike_path() : binary_path(options.program));
    if (!options.program.empty()) program_ = options.program;
    for (const std::string& a : options.args) command += " " + shell_quote(a);
    command += " 2> " + shell_quote(work_.path() + "/.stderr");
    // The sleep keeps the pane open after the program ends, so its last screen can still be read.
    command += "; echo $? > " + shell_quote(work_.path() + "/.exit-status") + "; sleep 600";
    // Each lone ";" separates tmux commands within one client call, so escape-time is set before
    // the session exists.
    tmux({"start-server", ";", "set-option", "-s", "escape-time", "10", ";", "new-session", "-d", "-x",
          std::to_string(options.columns), "-y", std::to_string(options.rows), "sh", "-c", command},
         false);
    started_ = !pane("#{pane_pid}").empty();
    // What the program writes, from about its start: enough to count what it does later.
    if (started_) tmux({"pipe-pane", "-O", "-t", "0", "cat >> " + shell_quote(work_.path() + "/.output")});
}

// Runs before the members are destroyed, while the socket directory needed to reach the server
// still exists.
TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

// The environment passed is complete, not added to the caller's. argv and envp point into the
// strings of all and env, so neither vector may change once its pointers are taken.
std::string TmuxSession::tmux(const std::vector<std::string>& args, bool capture) {
    std::vector<std::string> all = {"tmux", "-f", "/dev/null", "-L", server_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string tmpdir = "TMUX_TMPDIR=" + sockets_.path();
    std::string path = "PATH=/usr/local/bin:/usr/bin:/bin";
    std::string lang = "LANG=C.UTF-8";
    std::string lc_all = "LC_ALL=C.UTF-8";
    std::string home = "HOME=" + home_.path();
    std::vector<std::string> env = {tmpdir, path, lang, lc_all, home};
    // The sanitizers' settings reach the program in the pane, as they reach the tests.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string result;
    if (spawned == 0) {
        char buffer[4096];
        pollfd p{out[0], POLLIN, 0};
        // The patience limits each wait for more output, not the whole read; on a time-out the
        // text read so far is returned.
        while (capture && poll(&p, 1, static_cast<int>(ks::test::Patience.count())) > 0) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            result.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    return result;
}

void TmuxSession::keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

// With -l tmux looks up no key names, so "Enter" arrives as five letters.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", text}); }

void TmuxSession::bytes(const std::string& raw) {
    std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
    for (unsigned char c : raw) args.push_back(hex_bytes_arg(c));
    tmux(args);
}

void TmuxSession::resize(int columns, int rows) {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::screen() { return tmux({"capture-pane", "-t", "0", "-p", "-N"}); }

// Rows count from 0; a row past the end gives an empty string, just like a blank one.
std::string TmuxSession::row(int r) {
    std::istringstream lines(screen());
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i == r) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            return line;
        }
    }
    return {};
}

std::string TmuxSession::pane(const std::string& format) {
    std::string s = tmux({"display-message", "-t", "0", "-p", format});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Captures the screen anew for each poll, so the test may be called many times and should have no
// side effects.
bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& test, std::chrono::milliseconds patience) {
    return ks::test::poll_until([&] { return test(screen()); }, patience, std::chrono::milliseconds(20));
}

// Rows are separated by newlines in the capture, so text that wraps onto the next row isn't found.
bool TmuxSession::wait_for_text(const std::string& text, std::chrono::milliseconds patience) {
    return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; }, patience);
}

int TmuxSession::wait_exit(std::chrono::milliseconds patience) {
    std::string status;
    const bool ended = ks::test::poll_until(
        [&] {
            // The shell creates the file before echo fills it, so only the final newline shows
            // that the status is complete; "130\n" then gives 130.
            status = work_.read(".exit-status");
            return !status.empty() && status.back() == '\n';
        },
        patience, std::chrono::milliseconds(20));
    return ended ? std::stoi(status) : -1;
}

std::string TmuxSession::output() const { return work_.read(".output"); }

size_t TmuxSession::bells() const {
    const std::string out = output();
    return static_cast<size_t>(std::count(out.begin(), out.end(), '\a'));
}

int TmuxSession::keystrike_pid() {
    const std::string shell = pane("#{pane_pid}");
    if (shell.empty()) return 0;
    // Reads only the shell's first child. env replaces itself with the program and keeps the
    // process id, so the name check below rejects the moment before that, and also the sleep that
    // follows the program.
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    int pid = 0;
    children >> pid;
    if (pid == 0) return 0;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    comm >> name;
    return name == program_.substr(0, 15) ? pid : 0;  // the kernel keeps 15 characters of a name
}

}  // namespace ks::posix::test
