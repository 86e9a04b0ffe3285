/*
 * Rewrites file names as plain byte strings, in place or into a buffer of the caller's, and keeps
 * no state between calls. normalise_name takes one component at a time, finding its end with
 * ends_component and raising its letters with upper_case_letter. base_name and shorten_for_prompt
 * change nothing in the name they are given.
 */
#include "files/file_names.h"

#include <array>
#include <cstring>

namespace ks {

namespace {

// An accented letter can become a plain one: 0x83 gives 0x41, the letter A, while 0x84 gives 0x8E.
struct CapitalOf {
    uint8_t small;
    uint8_t becomes;
};

// The accented small letters of code page 437 and their capitals, three pairs to a row.
// clang-format off
constexpr std::array<CapitalOf, 24> AccentedCapitals{{
    // small becomes   small becomes   small becomes
    {0x84, 0x8E},      {0x8B, 0x49},   {0x81, 0x9A},
    {0x83, 0x41},      {0x8C, 0x49},   {0x96, 0x55},
    {0x85, 0x41},      {0x8D, 0x49},   {0x97, 0x55},
    {0xA0, 0x41},      {0xA1, 0x49},   {0xA3, 0x55},
    {0x86, 0x8F},      {0x94, 0x99},   {0x91, 0x92},
    {0x89, 0x45},      {0x93, 0x4F},   {0x87, 0x80},
    {0x88, 0x45},      {0x95, 0x4F},   {0xA4, 0xA5},
    {0x8A, 0x45},      {0xA2, 0x4F},
    {0x82, 0x45},
}};
// clang-format on
static_assert(AccentedCapitals.size() == 9 + 8 + 7);

constexpr uint8_t NameRoom = 8;
constexpr uint8_t ExtensionRoom = 3;

bool ends_component(char c) { return c == '\0' || c == '\\' || c == ':'; }

}  // namespace

uint8_t upper_case_letter(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    for (const CapitalOf& pair : AccentedCapitals) {
        if (pair.small == c) return pair.becomes;
    }
    return c;
}

// Works in place because out never gets ahead of in: each step writes at most what it has read.
// For example, readme.text.old becomes README.TEX.
void normalise_name(char* name) {
    char* out = name;
    const char* in = name;
    while (*in != '\0') {
        if (*in == '\\' || *in == ':') {
            *out++ = *in++;
            continue;
        }
        const char* end = in;
        while (!ends_component(*end)) ++end;
        const std::size_t length = static_cast<std::size_t>(end - in);
        // Handled apart, because the trimming of a final dot below would leave nothing of either.
        if ((length == 1 && in[0] == '.') || (length == 2 && in[0] == '.' && in[1] == '.')) {
            while (in != end) *out++ = *in++;
            continue;
        }
        char* const start = out;
        uint8_t name_count = 0;
        uint8_t extension_count = 0;
        bool in_extension = false;
        for (; in != end; ++in) {
            const uint8_t c = static_cast<uint8_t>(*in);
            if (c <= 0x20) continue;  // spaces and control characters
            if (c == '.') {
                if (in_extension) break;  // a second dot drops the rest of the component
                in_extension = true;
                *out++ = '.';
                continue;
            }
            uint8_t& count = in_extension ? extension_count : name_count;
            // Surplus characters are skipped without ending the scan, so the extension is still
            // found: LONGFILENAME.TXT becomes LONGFILE.TXT.
            if (count < (in_extension ? ExtensionRoom : NameRoom)) {
                *out++ = static_cast<char>(upper_case_letter(c));
                ++count;
            }
        }
        in = end;
        // The test against start keeps out[-1] inside this component when nothing of it was kept.
        if (out != start && out[-1] == '.') --out;
    }
    *out = '\0';
}

// Gives a pointer into name, not a copy; a name that ends in a separator gives an empty string.
const char* base_name(const char* name) {
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '\\' || *p == ':') base = p + 1;
    }
    return base;
}

void shorten_for_prompt(const char* name, char* out) {
    const std::size_t length = std::strlen(name);
    const char* first = std::strchr(name, '\\');
    const std::size_t head = first == nullptr ? 0 : static_cast<std::size_t>(first - name) + 1;
    if (length <= PromptNameRoom || first == nullptr || head + 3 > PromptNameRoom) {
        // Short enough, or no components to keep: the first 38 characters.
        const std::size_t n = length < PromptNameRoom ? length : PromptNameRoom;
        std::memcpy(out, name, n);
        out[n] = '\0';
        return;
    }
    // The tail starts at the earliest backslash after the first that still fits.
    std::size_t tail = length;
    // Runs from the end back to head, so the first backslash is not tried again. With head 3 and
    // length 50, a backslash at index 18 is the earliest that fits: 3 + 3 + 32 = 38. If none fits,
    // tail stays at length and the result ends in the dots.
    for (std::size_t i = length; i-- > head;) {
        if (name[i] != '\\') continue;
        if (head + 3 + (length - i) > PromptNameRoom) break;
        tail = i;
    }
    std::memcpy(out, name, head);
    std::memcpy(out + head, "...", 3);
    std::memcpy(out + head + 3, name + tail, length - tail);
    out[head + 3 + length - tail] = '\0';
}

}  // namespace ks
