// The five built-in printer categories.
#pragma once

#include <array>
#include <cstdint>

namespace ks {

// Indexes of the five control strings of a category.
namespace control_string {
inline constexpr int HeadLeft = 0;
inline constexpr int CarriageReturn = 1;
inline constexpr int LineFeed = 2;
inline constexpr int ReverseLineFeed = 3;
inline constexpr int AfterMoveRight = 4;
}  // namespace control_string

// Modes a category allows.
inline constexpr uint8_t ModesCharacterOnly = 1;
inline constexpr uint8_t ModesLineOnly = 2;
inline constexpr uint8_t ModesBoth = 3;

struct PrinterCategory {
    std::array<const char*, 5> control;  // NUL-terminated; an empty string sends nothing
    const char* name;
    uint8_t modes;
};

// clang-format off
inline constexpr std::array<PrinterCategory, 5> PrinterCategories{{
    //  0: head left  1: return  2: line feed  3: reverse LF  4: after move right   name                       modes
    {{  "",           "\x0D",    "\x0A",       "",            ""         },         "Dos Text Printer",        ModesLineOnly},
    {{  "\x08",       "\x0D",    "\x0A",       "",            "\x20\x08" },         "Standard Printer",        ModesBoth},
    {{  "\x08",       "\x0D",    "\x0A",       "\x1B\x0A",    ""         },         "Diablo and Compatibles",  ModesBoth},
    {{  "\x08",       "\x0D",    "\x0A",       "",            "\x20\x08" },         "NEC SpinWriters",         ModesBoth},
    {{  "\x08",       "\x0D",    "\x0A",       "",            "\x20\x08" },         "Epson/IBM",               ModesBoth},
}};
// clang-format on
static_assert(PrinterCategories.size() == 5);

// The category of an index, found by stepping over that many records from the first; nullptr
// when the end of the table comes first.
inline const PrinterCategory* find_category(uint8_t index) {
    const PrinterCategory* p = PrinterCategories.data();
    const PrinterCategory* end = p + PrinterCategories.size();
    for (uint8_t i = 0; i < index && p != end; ++i) ++p;
    return p == end ? nullptr : p;
}

inline uint8_t category_index(const PrinterCategory* category) {
    return static_cast<uint8_t>(category - PrinterCategories.data());
}

}  // namespace ks
