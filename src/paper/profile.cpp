#include "paper/profile.h"

#include <array>
#include <cstdio>

#include "files/key_slot.h"
#include "settings/settings_file.h"

namespace ks::paper {

namespace {

struct ProfileName {
    Profile profile;
    std::string_view name;
};
constexpr std::array<ProfileName, 4> ProfileNames = {{
    {Profile::Plain, "plain"},
    {Profile::Epson, "epson"},
    {Profile::Epson24, "epson24"},
    {Profile::Diablo, "diablo"},
}};

// The categories that print with a profile other than plain, by their name in the table.
struct CategoryProfile {
    std::string_view category;
    Profile profile;
};
constexpr std::array<CategoryProfile, 2> CategoryProfiles = {{
    {"Diablo and Compatibles", Profile::Diablo},
    {"Epson/IBM", Profile::Epson},
}};

}  // namespace

std::string_view profile_name(Profile profile) {
    for (const auto& p : ProfileNames) {
        if (p.profile == profile) return p.name;
    }
    return "plain";
}

std::optional<Profile> profile_from_name(std::string_view name) {
    for (const auto& p : ProfileNames) {
        if (p.name == name) return p.profile;
    }
    return std::nullopt;
}

Profile profile_for_category(const PrinterCategory& category) {
    for (const CategoryProfile& c : CategoryProfiles) {
        if (c.category == category.name) return c.profile;
    }
    return Profile::Plain;
}

Profile profile_for_category(uint8_t category_index) {
    const PrinterCategory* category = find_category(category_index);
    return category != nullptr ? profile_for_category(*category) : Profile::Plain;
}

Profile profile_from_settings_file(const std::string& path) {
    std::array<uint8_t, settings_file::Size> bytes{};
    size_t size = 0;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        size = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
    }
    std::optional<SettingsRecord> record;
    // A locked file's bytes are ciphered: only the program, with the key, reads them.
    if (!header_locks(bytes.data(), size)) record = read_settings_record(bytes.data(), size);
    // Without a record the program runs with the default category, the first of the table.
    return profile_for_category(record ? *record->category : PrinterCategories.front());
}

}  // namespace ks::paper
