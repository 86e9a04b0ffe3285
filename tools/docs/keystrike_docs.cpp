// keystrike_docs: fills the generated parts of the documents from the program's own tables,
// so that they cannot drift from what the program does:
//   compose    every composition of Ctrl+2, found by asking the compose code about every pair
//              of keys, with the code-page byte each one types (or none)
//   ctrl-keys  the Ctrl keys that the translation table turns into PC keys
// A part sits between the lines "generated: NAME" and "end of generated: NAME", written as a
// roff comment (.\" ...) in a manual page and as an HTML comment in Markdown.
//
//   keystrike_docs IN OUT        writes IN with its parts made afresh to OUT
//   keystrike_docs --check IN... fails, naming the file, when a part of IN is not what it makes
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "keyboard/compose.h"
#include "keyboard/extended_chars.h"
#include "machine/posix/ctrl_keys.h"
#include "machine/posix/terminal/cp437.h"

namespace {

using ks::KeyCode;

enum class Format { Roff, Markdown };

// ---- the compositions ----

struct Composition {
    std::string keys;  // the two keys, letter first: "e'"
    bool either_order = true;
    KeyCode result = 0;
    std::optional<uint8_t> byte;  // what it types; none: refused with a beep
};

bool is_letter_or_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool spelled(char first, char second) {
    for (const auto& s : ks::digraph_spellings())
        if (s[0] == first && s[1] == second) return true;
    return false;
}

bool is_mark(char c) {
    const auto marks = ks::mark_characters();
    return std::find(marks.begin(), marks.end(), c) != marks.end();
}

bool swapped_reads_better(char first, char second) {
    if (spelled(first, second)) return false;
    if (spelled(second, first)) return true;
    if (is_mark(first) != is_mark(second)) return is_mark(first);
    return !is_letter_or_digit(first) && is_letter_or_digit(second);
}

// Every pair of printable keys, each unordered pair once (as an ordered pair where only that
// order composes), in the order of the character sets.
std::vector<Composition> compositions() {
    std::vector<Composition> found;
    for (int a = 0x21; a <= 0x7E; ++a) {
        for (int b = a; b <= 0x7E; ++b) {
            const auto ab = ks::compose_pair(static_cast<KeyCode>(a), static_cast<KeyCode>(b));
            const auto ba = ks::compose_pair(static_cast<KeyCode>(b), static_cast<KeyCode>(a));
            const auto add = [&found](char first, char second, KeyCode result, bool either) {
                // Either order: a digraph as its table spells it ("OE", "TM"), a letter before
                // its mark ("e'", "zv"), else a letter or digit first ("c/"; "/2" stays).
                if (either && swapped_reads_better(first, second)) std::swap(first, second);
                found.push_back({std::string{first, second}, either, result, ks::extended_to_code_page(result)});
            };
            if (ab && ba && *ab == *ba) {
                add(static_cast<char>(a), static_cast<char>(b), *ab, true);
                continue;
            }
            if (ab) add(static_cast<char>(a), static_cast<char>(b), *ab, false);
            if (ba && b != a) add(static_cast<char>(b), static_cast<char>(a), *ba, false);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Composition& x, const Composition& y) { return x.result < y.result; });
    return found;
}

// The group a composition is listed under: its letter, or the symbols.
std::string group_of(const Composition& c) {
    return std::isalpha(static_cast<unsigned char>(c.keys[0])) ? std::string(1, c.keys[0]) : std::string();
}

// Groups in the order A a B b ... and the symbols last.
std::vector<std::pair<std::string, std::vector<Composition>>> grouped(const std::vector<Composition>& all) {
    std::map<std::string, std::vector<Composition>> groups;
    for (const Composition& c : all) groups[group_of(c)].push_back(c);
    std::vector<std::pair<std::string, std::vector<Composition>>> out(groups.begin(), groups.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
        if (x.first.empty() != y.first.empty()) return y.first.empty();
        const int lx = std::tolower(static_cast<unsigned char>(x.first[0]));
        const int ly = std::tolower(static_cast<unsigned char>(y.first[0]));
        return lx != ly ? lx < ly : x.first < y.first;
    });
    return out;
}

std::string set_and_number(KeyCode code) {
    return std::to_string(ks::character_set(code)) + "," + std::to_string(ks::character_number(code));
}

// A key as roff shows it, in a macro's argument too.
std::string roff_key(char c) {
    switch (c) {
        case '\\': return "\\e";
        case '\'': return "\\(aq";
        case '`': return "\\(ga";
        case '-': return "\\-";
        case '^': return "\\(ha";
        case '~': return "\\(ti";
        case '"': return "\\(dq";
        case '.': return "\\&.";
        default: return std::string(1, c);
    }
}

std::string roff_glyph(uint8_t byte) {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(ks::posix::cp437_glyph(byte)));
    return escape;
}

// The manual: one paragraph a letter (and one for the symbols); each composition with its
// glyph (on a device that has it) and its byte; those without a byte after them.
std::string compose_roff() {
    std::ostringstream out;
    // .Kc KEYS GLYPH BYTE: the glyph only where the device can show it (man in the C locale
    // renders for ASCII).
    out << ".de Kc\n"
        << ".ie '\\\\*(.T'utf8' \\fB\\\\$1\\fR\\~\\\\$2\\~(\\\\$3)\\\\$4\n"
        << ".el \\fB\\\\$1\\fR\\~(\\\\$3)\\\\$4\n"
        << "..\n";
    for (const auto& [group, list] : grouped(compositions())) {
        out << ".TP 4\n" << (group.empty() ? ".I symbols" : ".B " + group) << "\n";
        std::vector<const Composition*> typed;
        std::vector<const Composition*> refused;
        for (const Composition& c : list) (c.byte ? typed : refused).push_back(&c);
        for (size_t i = 0; i < typed.size(); ++i) {
            const Composition& c = *typed[i];
            const std::string keys =
                roff_key(c.keys[0]) + roff_key(c.keys[1]) + (c.either_order ? "" : " (this order)");
            const bool last = i + 1 == typed.size();
            out << ".Kc \"" << keys << "\" " << roff_glyph(*c.byte) << " " << static_cast<int>(*c.byte) << " "
                << (last ? (refused.empty() ? "." : ";") : ",") << "\n";
        }
        if (!refused.empty()) {
            out << (typed.empty() ? "N" : "n") << "o byte in code page 437:";
            for (const Composition* c : refused)
                out << " \\fB" << roff_key(c->keys[0]) << roff_key(c->keys[1]) << "\\fR";
            out << "\n";
        }
    }
    return out.str();
}

std::string markdown_key(const std::string& keys) {
    std::string shown = keys;
    if (keys.find('|') != std::string::npos) {
        std::string escaped;
        for (char c : keys) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
        shown = escaped;
    }
    if (keys.find('`') != std::string::npos) return "`` " + shown + " ``";
    return "`" + shown + "`";
}

std::string compose_markdown() {
    std::ostringstream out;
    out << "| keys | character | byte | set,number |\n|---|---|---|---|\n";
    for (const auto& [group, list] : grouped(compositions())) {
        for (const Composition& c : list) {
            out << "| " << markdown_key(c.keys) << (c.either_order ? "" : " (this order)") << " | ";
            if (c.byte) out << ks::utf8(ks::posix::cp437_glyph(*c.byte)) << " | " << static_cast<int>(*c.byte);
            else out << "\u2014 | none: refused";
            out << " | " << set_and_number(c.result) << " |\n";
        }
    }
    return out.str();
}

// ---- the Ctrl keys ----

std::string ctrl_keys_roff() {
    std::ostringstream out;
    for (const ks::posix::CtrlKeyAlias& alias : ks::posix::ctrl_key_aliases()) {
        out << ".TP 18\n.B " << alias.ctrl << "\n"
            << alias.key->name << ": " << alias.key->typing << "; at a prompt, " << alias.key->prompt << ".\n";
    }
    return out.str();
}

std::string ctrl_keys_markdown() {
    std::ostringstream out;
    out << "| key | is | while typing | at a prompt |\n|---|---|---|---|\n";
    for (const ks::posix::CtrlKeyAlias& alias : ks::posix::ctrl_key_aliases()) {
        out << "| `" << alias.ctrl << "` | `" << alias.key->name << "` | " << alias.key->typing << " | "
            << alias.key->prompt << " |\n";
    }
    return out.str();
}

std::optional<std::string> part(const std::string& name, Format format) {
    if (name == "compose") return format == Format::Roff ? compose_roff() : compose_markdown();
    if (name == "ctrl-keys") return format == Format::Roff ? ctrl_keys_roff() : ctrl_keys_markdown();
    return std::nullopt;
}

// ---- the documents ----

// The name in a marker line ("generated: NAME" or "end of generated: NAME"), or nothing.
std::optional<std::string> marker(const std::string& line, Format format, bool end) {
    const std::string lead =
        std::string(format == Format::Roff ? ".\\\" " : "<!-- ") + (end ? "end of " : "") + "generated: ";
    if (line.rfind(lead, 0) != 0) return std::nullopt;
    std::string rest = line.substr(lead.size());
    const size_t stop = rest.find_first_of(" \t");
    return rest.substr(0, stop);
}

// The document with its parts made afresh; nothing, with why, when its markers are wrong.
std::optional<std::string> regenerate(const std::string& text, Format format, std::string& why) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    std::optional<std::string> open;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (open) {
            if (marker(line, format, true) == open) {
                out += line + "\n";
                open.reset();
            }
            continue;
        }
        out += line + "\n";
        if (const auto name = marker(line, format, false)) {
            const auto made = part(*name, format);
            if (!made) {
                why = "line " + std::to_string(number) + ": no part is named " + *name;
                return std::nullopt;
            }
            out += *made;
            open = name;
        }
    }
    if (open) {
        why = "the part " + *open + " has no end marker";
        return std::nullopt;
    }
    return out;
}

Format format_of(const std::string& path) {
    return path.size() > 3 && path.compare(path.size() - 3, 3, ".md") == 0 ? Format::Markdown : Format::Roff;
}

std::optional<std::string> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int fail(const std::string& message) {
    std::fprintf(stderr, "keystrike_docs: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--check") {
        int status = 0;
        for (size_t i = 1; i < args.size(); ++i) {
            const auto text = read(args[i]);
            if (!text) return fail(args[i] + ": cannot be read");
            std::string why;
            const auto made = regenerate(*text, format_of(args[i]), why);
            if (!made) return fail(args[i] + ": " + why);
            if (*made != *text) {
                status = fail(args[i] + ": its generated parts are not what the program's tables give; " +
                              "'cmake --build BUILD --target update_docs' makes them afresh");
            }
        }
        return status;
    }
    if (args.size() != 2) return fail("usage: keystrike_docs IN OUT | keystrike_docs --check FILE...");
    const auto text = read(args[0]);
    if (!text) return fail(args[0] + ": cannot be read");
    std::string why;
    const auto made = regenerate(*text, format_of(args[0]), why);
    if (!made) return fail(args[0] + ": " + why);
    // Written only when it changes, so that the files made from it are not made again.
    if (read(args[1]) == made) return 0;
    std::ofstream out(args[1], std::ios::binary);
    out << *made;
    return out.good() ? 0 : fail(args[1] + ": cannot be written");
}
