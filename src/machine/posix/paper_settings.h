// The settings of paper: and cups: targets, from --paper-profile, --paper-size, --paper-form,
// --paper-origin, --paper-margins, --paper-queue and --print-option; unset ones follow the
// printer category in force and the paper of the queue (cups:) or of the system (paper:).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paper/paper_size.h"
#include "paper/profile.h"

namespace ks::posix {

struct PaperSettings {
    std::optional<paper::Profile> profile;
    std::optional<paper::PaperSize> size;
    std::string form;  // a PDF form, or empty
    double origin_x_pt = 0;
    double origin_y_pt = 0;
    bool origin_given = false;
    std::optional<paper::Margins> margins;   // the sheet's unprintable edges (paper:)
    std::string queue;                       // paper: draws on the sheet and area of this CUPS queue
    std::vector<std::string> print_options;  // "NAME=VALUE", IPP job attributes (cups:)
};

// The --paper-* options' names, without the leading "--", in the order --help lists them.
inline constexpr const char* PaperOptionNames[] = {"paper-profile", "paper-size",  "paper-form",  "paper-origin",
                                                   "paper-margins", "paper-queue", "print-option"};

// Sets what the option (as "--paper-size") names to value. Returns false, with error one line that
// names the option, when the value is wrong.
bool set_paper_option(std::string_view option, const std::string& value, PaperSettings& settings, std::string& error);

// Each setting of over where it is given, else that of under (the command line over the
// configuration file).
PaperSettings merged(const PaperSettings& over, const PaperSettings& under);

}  // namespace ks::posix

namespace ks::posix {
// The file the bytes of paper:OUT are kept in: OUT with its extension replaced by .prn.
std::string paper_bytes_path(const std::string& out_path);

// The OUT of a "paper:OUT" target text, which must end in .pdf, .png or .txt.
std::optional<std::string> paper_target_path(std::string_view text, std::string& why);
}  // namespace ks::posix
