// The settings of paper: and cups: targets, read without the printing module.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/posix/paper_settings.h"

namespace ks::posix {

std::string paper_bytes_path(const std::string& out_path) {
    const size_t slash = out_path.rfind('/');
    const size_t dot = out_path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return out_path + ".prn";
    return out_path.substr(0, dot) + ".prn";
}

bool set_paper_option(std::string_view option, const std::string& value, PaperSettings& settings, std::string& error) {
    std::string why;
    if (option == "--paper-profile") {
        settings.profile = paper::profile_from_name(value);
        if (!settings.profile) error = "--paper-profile: '" + value + "' is not plain, epson, epson24 or diablo";
    } else if (option == "--paper-size") {
        settings.size = paper::parse_paper_size(value, why);
        if (!settings.size) error = "--paper-size: " + why;
    } else if (option == "--paper-form") {
        if (value.empty() || access(value.c_str(), R_OK) != 0) {
            error = "--paper-form: " + value + ": " + std::strerror(value.empty() ? ENOENT : errno);
        }
        settings.form = value;
    } else if (option == "--paper-origin") {
        const auto origin = paper::parse_origin(value, why);
        if (origin) {
            settings.origin_x_pt = origin->first;
            settings.origin_y_pt = origin->second;
            settings.origin_given = true;
        } else {
            error = "--paper-origin: " + why;
        }
    } else if (option == "--paper-margins") {
        settings.margins = paper::parse_margins(value, why);
        if (!settings.margins) error = "--paper-margins: " + why;
    } else if (option == "--paper-queue") {
        settings.queue = value;
        if (value.empty()) error = "--paper-queue: the queue's name is empty";
    } else if (option == "--print-option") {
        // As lp -o: NAME=VALUE, the name an IPP attribute's keyword; nothing the journal of kept
        // pages could not hold on one line.
        const size_t equals = value.find('=');
        const bool control = std::any_of(value.begin(), value.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
        if (equals == 0 || equals == std::string::npos || control || value.find_first_of(" \t") < equals) {
            error = "--print-option: '" + value +
                    "' is not NAME=VALUE (media-source=manual, sides=two-sided-long-edge, copies=2)";
        } else {
            settings.print_options.push_back(value);
        }
    } else {
        error = "unknown option '" + std::string(option) + "'";
    }
    return error.empty();
}

PaperSettings merged(const PaperSettings& over, const PaperSettings& under) {
    PaperSettings result = under;
    if (over.profile) result.profile = over.profile;
    if (over.size) result.size = over.size;
    if (!over.form.empty()) result.form = over.form;
    if (over.margins) result.margins = over.margins;
    if (!over.queue.empty()) result.queue = over.queue;
    // The configuration file's job attributes, then the command line's: a later one wins.
    result.print_options.insert(result.print_options.end(), over.print_options.begin(), over.print_options.end());
    if (over.origin_given) {
        result.origin_x_pt = over.origin_x_pt;
        result.origin_y_pt = over.origin_y_pt;
        result.origin_given = true;
    }
    return result;
}

std::optional<std::string> paper_target_path(std::string_view text, std::string& why) {
    const std::string path(text.substr(6));
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    if (path.empty() || (extension != ".pdf" && extension != ".png" && extension != ".txt") ||
        path.find('/', dot) != std::string::npos) {
        why = "'" + std::string(text) + "' is not paper:OUT.pdf, paper:OUT.png or paper:OUT.txt";
        return std::nullopt;
    }
    // The bytes are read back to draw the pages: a pipe or a device there would hang the run.
    const std::string bytes = paper_bytes_path(path);
    struct stat st {};
    if (stat(bytes.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = std::string(text) + ": " + bytes + " is not a regular file";
        return std::nullopt;
    }
    return path;
}

}  // namespace ks::posix
