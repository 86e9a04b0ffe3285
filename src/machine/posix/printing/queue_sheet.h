// The sheet a page printer prints on, as its print service or the printer itself tells it:
// the media of the size chosen (--paper-size), else the queue's default media, with the
// margins the printer cannot print in. The page a page printer prints is that printable area:
// the printer's top-left margin lies at the area's top-left corner unless --paper-origin
// places it on the sheet.
#pragma once

#include <string>

#include "paper/render.h"

namespace ks::posix::cups {

struct QueueSheet {
    paper::RenderOptions options;  // the paper, its margins, the origin from the area's corner
    std::string media;             // the media keyword for the job; empty when the queue did not say
};

// options: the paper chosen (unset: the queue's), the margins and, when origin_given, the
// origin as a point on the sheet. Without an answer from the service: the paper chosen, else
// the system's, with the margins given, else a quarter inch all round.
QueueSheet queue_sheet(const std::string& queue, paper::RenderOptions options, bool origin_given);

// The job attributes a page goes with: its media, no scaling (the page is drawn at the size it
// prints), then the user's own ("NAME=VALUE", a later one winning).
std::vector<std::pair<std::string, std::string>> job_options(const std::string& media,
                                                             const std::vector<std::string>& print_options);

}  // namespace ks::posix::cups
