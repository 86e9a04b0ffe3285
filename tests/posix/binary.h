// Running the built keystrike binary from a test, with a private HOME and configuration
// directory, and capturing what it prints.
#pragma once

#include <string>
#include <vector>

namespace ks::posix::test {

// The built binary, from KS_BINARY_DIR that CMake sets for the tests.
std::string keystrike_path();
// Another program of the build by its name (keystrike-paper).
std::string binary_path(const std::string& name);

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;  // empty when missing
    bool exists(const std::string& name) const;
    // Lets other users into the directory (mode 0755), or also write there (0777).
    void share(bool writable = false) const;

private:
    std::string path_;
};

struct RunResult {
    int status = -1;  // exit status, or -1 if it did not exit normally
    std::string out;
    std::string err;
};

// Runs keystrike with the arguments in directory cwd, HOME and XDG_CONFIG_HOME set to home and
// home/config, stdin from /dev/null. wrapper: a command that runs it (setpriv ..., unshare ...).
RunResult run_keystrike(const std::vector<std::string>& args, const std::string& cwd, const std::string& home,
                        const std::vector<std::string>& wrapper = {});

// A wrapper that runs keystrike as a user without privileges (nobody) when the tests run as
// root, for whom permission bits mean nothing; empty otherwise. Directories it must reach
// have to be open to others (TempDir::share).
std::vector<std::string> as_unprivileged_user();

}  // namespace ks::posix::test
