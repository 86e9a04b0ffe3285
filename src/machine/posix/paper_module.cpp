#include "machine/posix/paper_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "machine/posix/printing/cups_spool.h"

// Defined where the module's code is linked in (the tests); the binary loads the module instead.
extern "C" const ks::posix::PaperModuleTable* keystrike_paper_module() __attribute__((weak));

namespace ks::posix {

namespace {

constexpr const char* ModuleName = "keystrike-paper.so";

// The directory of the running binary, with its trailing '/'; empty when it cannot be named.
std::string binary_directory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

const PaperModuleTable* load(std::string& why) {
    if (keystrike_paper_module != nullptr) return keystrike_paper_module();
    const std::string dir = binary_directory();
    // Beside the binary (the build tree), where it is installed relative to the binary, then
    // where it was installed.
    std::string candidates[] = {dir + ModuleName, dir + KS_MODULE_RELATIVE_DIR "/" + ModuleName,
                                KS_MODULE_DIR "/" + std::string(ModuleName)};
    std::string first_error;
    for (const std::string& path : candidates) {
        if (path.front() != '/' || access(path.c_str(), F_OK) != 0) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            if (first_error.empty()) first_error = dlerror();
            continue;
        }
        // The module stays loaded: its channels live until the end of the run.
        using Entry = const PaperModuleTable* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, "keystrike_paper_module"));
        const PaperModuleTable* table = entry != nullptr ? entry() : nullptr;
        if (table != nullptr && table->version == PaperModuleVersion) return table;
        if (first_error.empty()) first_error = path + " is not a printing module of this version of keystrike";
    }
    if (first_error.empty()) {
        std::string places = dir.empty()
                                 ? std::string()
                                 : std::filesystem::path(candidates[1]).lexically_normal().parent_path().string();
        if (places != KS_MODULE_DIR) places += (places.empty() ? "" : " or ") + std::string(KS_MODULE_DIR);
        first_error = std::string(ModuleName) + " is not installed (looked beside the binary and in " + places + ")";
    }
    why = first_error;
    return nullptr;
}

}  // namespace

const PaperModuleTable* paper_module(std::string& why) {
    static std::string error;
    static const PaperModuleTable* const table = load(error);
    if (table == nullptr) why = error;
    return table;
}

bool has_kept_pages(const std::string& state_dir) {
    return !state_dir.empty() && !cups::RunRecord::journals(state_dir).empty();
}

}  // namespace ks::posix
