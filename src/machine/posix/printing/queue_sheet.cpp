#include "machine/posix/printing/queue_sheet.h"

#include <optional>

#include "machine/posix/printing/cups_client.h"

namespace ks::posix::cups {

namespace {
constexpr double UnknownMarginPt = 18;  // a quarter inch
}  // namespace

QueueSheet queue_sheet(const std::string& queue, paper::RenderOptions options, bool origin_given) {
    QueueSheet sheet;
    std::optional<std::pair<double, double>> wanted;
    if (options.paper) wanted = std::make_pair(options.paper->width_pt, options.paper->height_pt);
    if (const std::optional<Media> media = queue_media(queue, wanted)) {
        sheet.media = media->name;
        // The size the printer gives: a chosen size within rounding keeps its own name.
        const std::string name = options.paper ? options.paper->name : media->name;
        options.paper = paper::PaperSize{media->width_pt, media->height_pt, name};
        options.margins = {media->left_pt, media->top_pt, media->right_pt, media->bottom_pt};
    } else {
        if (!options.paper) options.paper = paper::default_paper_size();
        // Not knowing the printer's margins, the page keeps to the quarter inch that IPP
        // Everywhere printers print within at most, so that no line falls where it cannot print.
        const paper::Margins& m = options.margins;
        if (m.left_pt == 0 && m.top_pt == 0 && m.right_pt == 0 && m.bottom_pt == 0)
            options.margins = {UnknownMarginPt, UnknownMarginPt, UnknownMarginPt, UnknownMarginPt};
    }
    // An origin given on the sheet, from the printable area's corner.
    if (origin_given) {
        options.origin_x_pt -= options.margins.left_pt;
        options.origin_y_pt -= options.margins.top_pt;
    } else {
        options.origin_x_pt = options.origin_y_pt = 0;
    }
    sheet.options = std::move(options);
    return sheet;
}

std::vector<std::pair<std::string, std::string>> job_options(const std::string& media,
                                                             const std::vector<std::string>& print_options) {
    std::vector<std::pair<std::string, std::string>> options;
    if (!media.empty()) options.emplace_back("media", media);
    options.emplace_back("print-scaling", "none");
    for (const std::string& o : print_options) {
        const size_t equals = o.find('=');
        if (equals == std::string::npos) continue;
        options.emplace_back(o.substr(0, equals), o.substr(equals + 1));
    }
    return options;
}

}  // namespace ks::posix::cups
