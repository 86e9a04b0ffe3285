// What the tests of the paper share: the ink in each character cell of a picture, the same
// map from the page model, and the poppler tools that read PDFs back.
#pragma once

#include <string>
#include <vector>

#include "paper/page_model.h"
#include "posix/binary.h"

namespace ks::paper::test {

// Rows of '#' (ink) and '.' (none), one character a 10 cpi, 6 lpi cell.
using InkMap = std::vector<std::string>;

// The cells of a PNG at dpi, the printer's top-left at (origin_x_pt, origin_y_pt) on the sheet.
InkMap png_ink(const std::string& png_path, double dpi, int columns, int rows, double origin_x_pt = 0,
               double origin_y_pt = 0);
// The cells where a page has ink: a strike that is not a blank, or an underlined one.
InkMap model_ink(const Page& page, int columns, int rows);
// The map as lines, for a readable failure.
std::string show(const InkMap& map);

// Runs a shell command; its standard output, and its exit status in status.
std::string run(const std::string& command, int* status = nullptr);
// Runs keystrike-paper with args (shell words) in dir; its standard output and error together.
std::string paper_tool(const posix::test::TempDir& dir, const std::string& args, int* status = nullptr);
// A word of a PDF with its box in points, as pdftotext -bbox gives it.
struct Word {
    double x_min = 0;
    double y_min = 0;
    double x_max = 0;
    int page = 0;
    std::string text;
};
std::vector<Word> words(const std::string& pdf);
const Word* find(const std::vector<Word>& all, const std::string& text);

// Whether a program is on PATH. A test that needs one that is missing fails under CI (CI set)
// and is skipped elsewhere.
bool have_tool(const std::string& name);
#define KS_NEED_TOOL(name)                                                                     \
    do {                                                                                       \
        if (!::ks::paper::test::have_tool(name)) {                                             \
            if (std::getenv("CI")) FAIL() << name << " is missing (tools/install-deps)";       \
            GTEST_SKIP() << name << " is missing (tools/install-deps installs poppler-utils)"; \
        }                                                                                      \
    } while (0)

}  // namespace ks::paper::test
