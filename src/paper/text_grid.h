// The page as a text grid: every strike of every cell, in a form a test can compare.
//
//   == page 1 (length 23760) ==
//        0|Hello, wor_d
//         |          l
//        U|       ^^^^^
//      360|...
//
// Each text line that holds strikes is one row labelled with its y (in 1/2160 inch) and, when
// its cells are not 10 cpi, "wN" with their width. A cell shows its first strike; later
// strikes in the same cell go on continuation rows below (no label), so an underline made by
// backspacing shows as the letter with a '_' under it. Marker rows (labelled with a letter)
// mark the cells whose first strike has an attribute: B bold, D double-strike, I italic,
// U underline, C condensed, W double width. Each bit image of the page follows its text as a
// row labelled with its y and "dots": its x, its columns and rows of dots, each dot's width
// and height, and how many dots are inked; an image up to 132 dots wide and 48 high follows
// with a row of '#' (a dot) and '.' for each of its rows. Warnings follow the last page.
#pragma once

#include <span>
#include <string>

#include "common/utf8.h"
#include "paper/page_model.h"

namespace ks::paper {

std::string text_grid(std::span<const Page> pages, std::span<const Warning> warnings = {});
// The same a piece at a time: page index (0-based) with its header, and the warnings' lines.
std::string text_grid_page(const Page& page, size_t index);
std::string text_grid_warnings(std::span<const Warning> warnings);
// The glyph of each strike as UTF-8.
std::string utf8_glyph(char16_t glyph);

}  // namespace ks::paper
