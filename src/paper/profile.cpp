#include "paper/profile.h"

#include <array>
#include <fstream>

namespace ks::paper {

namespace {

struct ProfileName {
    Profile profile;
    std::string_view name;
};
constexpr std::array<ProfileName, 3> ProfileNames = {{
    {Profile::Plain, "plain"},
    {Profile::Epson, "epson"},
    {Profile::Diablo, "diablo"},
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

Profile profile_for_category(uint8_t category_index) {
    switch (category_index) {
        case 2: return Profile::Diablo;
        case 4: return Profile::Epson;
        default: return Profile::Plain;
    }
}

Profile profile_for_category(const PrinterCategory& category) {
    return profile_for_category(category_index(&category));
}

Profile profile_from_settings_file(const std::string& path) {
    // A 16-byte header whose lock word (bytes 12 and 13) is 0 in a file that is not locked,
    // then the category index.
    constexpr size_t Size = 20;
    constexpr size_t LockWord = 12;
    constexpr size_t Category = 16;
    std::ifstream in(path, std::ios::binary);
    char bytes[Size] = {};
    if (!in.read(bytes, sizeof bytes) || bytes[LockWord] != 0 || bytes[LockWord + 1] != 0) {
        return profile_for_category(0);
    }
    return profile_for_category(static_cast<uint8_t>(bytes[Category]));
}

}  // namespace ks::paper
