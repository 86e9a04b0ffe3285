#include "machine/posix/paper_module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "machine/posix/printing/module_interface.h"
#include "settings/settings_file.h"

// Defined where the module's code is linked in (the tests); the binary loads the module instead.
extern "C" const ks_paper_module* keystrike_paper_module(void) __attribute__((weak));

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

// The folder that holds an absolute path's last name, with its "." and ".." resolved by name alone.
std::string parent_folder(const std::string& path) {
    std::vector<std::string_view> names;
    const std::string_view p(path);
    for (size_t at = 0; at < p.size();) {
        const size_t slash = std::min(p.find('/', at), p.size());
        const std::string_view name = p.substr(at, slash - at);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = slash + 1;
    }
    if (!names.empty()) names.pop_back();
    std::string folder;
    for (const std::string_view name : names) (folder += '/') += name;
    return folder.empty() ? "/" : folder;
}

bool fits(const ks_paper_module* table) {
    return table != nullptr && table->fingerprint != nullptr &&
           std::strcmp(table->fingerprint, KS_PAPER_MODULE_FINGERPRINT) == 0;
}

const ks_paper_module* load(std::string& why) {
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
        // The module stays loaded: its ports live until the end of the run.
        using Entry = const ks_paper_module* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, "keystrike_paper_module"));
        const ks_paper_module* table = entry != nullptr ? entry() : nullptr;
        if (fits(table)) return table;
        if (first_error.empty()) first_error = path + " is not a printing module of this version of keystrike";
    }
    if (first_error.empty()) {
        std::string places = dir.empty() ? std::string() : parent_folder(candidates[1]);
        if (places != KS_MODULE_DIR) places += (places.empty() ? "" : " or ") + std::string(KS_MODULE_DIR);
        // The Debian package keystrike only recommends the one that holds it.
        first_error = std::string(ModuleName) + " is not installed (looked beside the binary and in " + places +
                      "; the package keystrike-paper has it)";
    }
    why = first_error;
    return nullptr;
}

// Text the module hands back, into a string. The module's callbacks are noexcept: nothing of
// the binary's C++ unwinds through the module's frames.
ks_text_out into(std::string& s) {
    return {&s, [](void* context, const char* text) noexcept { *static_cast<std::string*>(context) = text; }};
}

// What the options set, as the module takes it.
ks_paper_settings plain_settings(const PaperSettings& settings, std::vector<const char*>& print_options) {
    ks_paper_settings s{};
    for (const std::string& o : settings.print_options) print_options.push_back(o.c_str());
    s.print_options = print_options.data();
    s.print_option_count = print_options.size();
    s.origin_given = settings.origin_given ? 1 : 0;
    if (settings.margins) {
        s.margins_given = 1;
        s.margins_pt[0] = settings.margins->left_pt;
        s.margins_pt[1] = settings.margins->top_pt;
        s.margins_pt[2] = settings.margins->right_pt;
        s.margins_pt[3] = settings.margins->bottom_pt;
    }
    if (!settings.queue.empty()) s.queue = settings.queue.c_str();
    if (settings.profile) s.profile = paper::profile_name(*settings.profile).data();
    if (settings.size) {
        s.size_name = settings.size->name.c_str();
        s.width_pt = settings.size->width_pt;
        s.height_pt = settings.size->height_pt;
    }
    if (!settings.form.empty()) s.form = settings.form.c_str();
    s.origin_x_pt = settings.origin_x_pt;
    s.origin_y_pt = settings.origin_y_pt;
    return s;
}

// A paper: or cups: port: the module keeps the bytes and draws the pages; the port is always ready.
class ModuleChannel final : public ReadyChannel {
public:
    ModuleChannel(const ks_paper_module& module, ks_paper_port* port) : module_(module), port_(port) {}
    ~ModuleChannel() override {
        if (port_ != nullptr) module_.close(port_);
    }
    void settings_saved() override {
        if (port_ != nullptr) module_.settings_written(port_);
    }
    Status status() override {
        std::string text;
        const int state = port_ != nullptr ? module_.status(port_, into(text)) : 0;
        return {state == 1 ? text : std::string(), state != 0};
    }

private:
    bool take(uint8_t byte) override { return port_ != nullptr && module_.take(port_, byte) != 0; }

    const ks_paper_module& module_;
    ks_paper_port* port_;
};

}  // namespace

KeptPagesOffer::~KeptPagesOffer() { module_.kept_free(kept_); }
int KeptPagesOffer::count() const { return module_.kept_count(kept_); }
std::string KeptPagesOffer::summary() const {
    std::string text;
    module_.kept_summary(kept_, into(text));
    return text;
}
void KeptPagesOffer::submit(bool all) { module_.kept_submit(kept_, all ? 1 : 0); }
void KeptPagesOffer::release() { module_.kept_release(kept_); }
int KeptPagesOffer::finish() { return module_.kept_finish(kept_); }

std::unique_ptr<Channel> PaperModule::paper_channel(const std::string& out_path, const PaperSettings& settings) const {
    std::vector<const char*> print_options;
    const ks_paper_settings s = plain_settings(settings, print_options);
    return std::make_unique<ModuleChannel>(
        table_, table_.open_paper(out_path.c_str(), paper_bytes_path(out_path).c_str(), &s, SettingsFileName));
}

std::unique_ptr<Channel> PaperModule::cups_channel(const std::string& queue, const PaperSettings& settings) const {
    std::vector<const char*> print_options;
    const ks_paper_settings s = plain_settings(settings, print_options);
    const std::string state_dir = state_directory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    return std::make_unique<ModuleChannel>(table_,
                                           table_.open_cups(queue.c_str(), &s, SettingsFileName, state_dir.c_str()));
}

bool PaperModule::check_queue(const std::string& queue, std::string& why) const {
    return table_.check_queue(queue.c_str(), into(why)) != 0;
}

void PaperModule::add_queues(std::vector<ListedPrinter>& printers) const {
    table_.list_queues(&printers, [](void* context, const char* target, const char* kind, const char* description,
                                     const char* state) noexcept {
        ListedPrinter p;
        p.target = target;
        p.kind = kind;
        p.description = description;
        p.state = state;
        static_cast<std::vector<ListedPrinter>*>(context)->push_back(std::move(p));
    });
}

std::unique_ptr<KeptPagesOffer> PaperModule::kept_pages(const std::string& state_dir) const {
    return std::make_unique<KeptPagesOffer>(table_, table_.kept_take_over(state_dir.c_str()));
}

const PaperModule* paper_module(std::string& why) {
    static std::string error;
    static const std::optional<PaperModule> module = [] {
        const ks_paper_module* table = load(error);
        return table != nullptr ? std::optional<PaperModule>(*table) : std::nullopt;
    }();
    if (!module) why = error;
    return module ? &*module : nullptr;
}

std::string state_directory(const char* xdg_state_home, const char* home) {
    if (xdg_state_home != nullptr && xdg_state_home[0] == '/') return std::string(xdg_state_home) + "/keystrike";
    if (home != nullptr && *home != '\0') return std::string(home) + "/.local/state/keystrike";
    return {};
}

bool has_kept_pages(const std::string& state_dir) {
    if (state_dir.empty()) return false;
    constexpr std::string_view Prefix = KS_KEPT_JOURNAL_PREFIX;
    constexpr std::string_view Suffix = KS_KEPT_JOURNAL_SUFFIX;
    DIR* d = opendir(state_dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() > Prefix.size() + Suffix.size() && name.starts_with(Prefix) && name.ends_with(Suffix)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace ks::posix
