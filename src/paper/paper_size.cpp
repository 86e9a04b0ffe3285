#include "paper/paper_size.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ks::paper {

namespace {

// A number followed by a unit (mm, cm, in, pt; mm when there is none), in points.
std::optional<double> length_pt(std::string_view text, std::string_view default_unit) {
    std::string s(text);
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return std::nullopt;
    std::string unit(end);
    if (unit.empty()) unit = default_unit;
    if (!std::isfinite(value)) return std::nullopt;
    if (unit == "mm") return value * 72.0 / 25.4;
    if (unit == "cm") return value * 72.0 / 2.54;
    if (unit == "in") return value * 72.0;
    if (unit == "pt") return value;
    return std::nullopt;
}

}  // namespace

// ---- paper sizes ----

std::optional<PaperSize> parse_paper_size(std::string_view text, std::string& why) {
    std::string name(text);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Named {
        const char* name;
        double w_pt;
        double h_pt;
    };
    static constexpr Named Names[] = {{"a4", 595.276, 841.89},  {"letter", 612, 792},     {"legal", 612, 1008},
                                      {"a5", 419.528, 595.276}, {"a3", 841.89, 1190.551}, {"executive", 522, 756}};
    for (const Named& n : Names) {
        if (name == n.name) return PaperSize{n.w_pt, n.h_pt, n.name};
    }
    const size_t x = name.find('x');
    if (x != std::string::npos) {
        // WxH with the unit after H (and optionally after W too).
        std::string w = name.substr(0, x);
        std::string h = name.substr(x + 1);
        size_t unit_at = h.find_first_not_of("0123456789.");
        const std::string unit = unit_at == std::string::npos ? "" : h.substr(unit_at);
        if (!unit.empty()) {
            const auto wp = length_pt(w, unit);
            const auto hp = length_pt(h, unit);
            if (wp && hp && *wp >= 36 && *hp >= 36 && *wp <= 14400 && *hp <= 14400) {
                return PaperSize{*wp, *hp, name};
            }
        }
    }
    why = "'" + std::string(text) + "' is not a paper size (a4, letter, legal, or WxH in mm or in, as 210x297mm)";
    return std::nullopt;
}

namespace {

// The first line of a paper size file that is not blank or a comment, as a size.
std::optional<PaperSize> paper_size_file(const char* path) {
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr) return std::nullopt;
    std::optional<PaperSize> size;
    std::string line;
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::getc(in)) != EOF && c != '\n') line += static_cast<char>(c);
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t end = line.find_last_not_of(" \t\r");
        std::string why;
        size = parse_paper_size(line.substr(start, end - start + 1), why);
        break;
    }
    std::fclose(in);
    return size;
}

}  // namespace

PaperSize default_paper_size(const char* papersize_file) {
    if (papersize_file) return paper_size_file(papersize_file).value_or(PaperSize{});
    std::string why;
    if (const char* name = std::getenv("PAPERSIZE"); name && *name) {
        if (auto size = parse_paper_size(name, why)) return *size;
    }
    if (const char* file = std::getenv("PAPERCONF"); file && *file) {
        if (auto size = paper_size_file(file)) return *size;
    }
    return paper_size_file("/etc/papersize").value_or(PaperSize{});
}

std::optional<std::pair<double, double>> parse_origin(std::string_view text, std::string& why) {
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        const auto x = length_pt(text.substr(0, comma), "mm");
        const auto y = length_pt(text.substr(comma + 1), "mm");
        if (x && y) return std::make_pair(*x, *y);
    }
    why = "'" + std::string(text) + "' is not an origin X,Y (millimetres, or with a unit: 0.5in,12mm)";
    return std::nullopt;
}

std::optional<Margins> parse_margins(std::string_view text, std::string& why) {
    std::vector<double> edges;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const auto edge = length_pt(text.substr(at, comma == std::string_view::npos ? comma : comma - at), "mm");
        if (!edge || *edge < 0 || *edge > 720) break;
        edges.push_back(*edge);
        if (comma == std::string_view::npos) {
            if (edges.size() == 1) return Margins{edges[0], edges[0], edges[0], edges[0]};
            if (edges.size() == 4) return Margins{edges[0], edges[1], edges[2], edges[3]};
            break;
        }
        at = comma + 1;
    }
    why = "'" + std::string(text) +
          "' is not a set of margins LEFT,TOP,RIGHT,BOTTOM or one for all (millimetres, or with a unit: 0.25in)";
    return std::nullopt;
}

}  // namespace ks::paper
