// Paper sizes and origins as the options and the system name them: plain text, no drawing, so
// that the keystrike binary reads its --paper-* options without the drawing libraries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ks::paper {

// A sheet's size in PostScript points (1/72 inch).
struct PaperSize {
    double width_pt = 595.276;  // A4
    double height_pt = 841.89;
    std::string name = "a4";
};

// "a4", "letter", "legal" or "WxH" with a unit: "210x297mm", "8.5x11in". On failure, why says
// what is wrong.
std::optional<PaperSize> parse_paper_size(std::string_view text, std::string& why);
// The system's paper size as Debian's paper library finds it: $PAPERSIZE, else the file that
// $PAPERCONF names, else /etc/papersize; else A4. Given a file, only that file is read.
PaperSize default_paper_size(const char* papersize_file = nullptr);

// "X,Y" in millimetres, or with a unit on each ("0.5in,12mm"); the result is in points.
std::optional<std::pair<double, double>> parse_origin(std::string_view text, std::string& why);

// Unprintable edges of a sheet, in points.
struct Margins {
    double left_pt = 0;
    double top_pt = 0;
    double right_pt = 0;
    double bottom_pt = 0;
};

// The unprintable edges "LEFT,TOP,RIGHT,BOTTOM", or one length for all four, in millimetres
// or with a unit on each ("0.25in,5mm,0.25in,5mm"); the result is in points.
std::optional<Margins> parse_margins(std::string_view text, std::string& why);

}  // namespace ks::paper
