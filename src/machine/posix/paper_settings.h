// The settings of paper: targets, from --paper-profile, --paper-size, --paper-form and
// --paper-origin; unset ones follow the printer category in force and the system's paper.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "paper/page_model.h"
#include "paper/render.h"

namespace ks::posix {

struct PaperSettings {
    std::optional<paper::Profile> profile;
    std::optional<paper::PaperSize> size;
    std::string form;  // a PDF form, or empty
    double origin_x_pt = 0;
    double origin_y_pt = 0;
    bool origin_given = false;
};

// Each setting of over where it is given, else that of under (the command line over the
// configuration file).
PaperSettings merged(const PaperSettings& over, const PaperSettings& under);

// Takes arg (and the next argument, when the option's value is separate) if it is one of the
// --paper-* options. Returns false when arg is not one of them; error is set when it is one
// but its value is wrong or missing.
bool take_paper_option(std::string_view arg, const char* next, bool& used_next, PaperSettings& settings,
                       std::string& error);

}  // namespace ks::posix

namespace ks::posix {
// The OUT of a "paper:OUT" target text, which must end in .pdf, .png or .txt.
std::optional<std::string> paper_target_path(std::string_view text, std::string& why);
}  // namespace ks::posix
