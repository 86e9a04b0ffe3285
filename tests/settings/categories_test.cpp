/*
 * Pins the printer category table, so that a change in its order, names, control strings or modes
 * shows up here. Each index must lead to its row through find_category and back through
 * category_index.
 */
#include "settings/categories.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

TEST(Categories, TableInOrder) {
    struct Row {
        const char* name;
        std::string control[5];
        uint8_t modes;
    };
    const Row rows[] = {
        {"Dos Text Printer", {"", "\r", "\n", "", ""}, 2},
        {"Standard Printer", {"\b", "\r", "\n", "", " \b"}, 3},
        {"Diablo and Compatibles", {"\b", "\r", "\n", "\x1B\n", ""}, 3},
        {"NEC SpinWriters", {"\b", "\r", "\n", "", " \b"}, 3},
        {"Epson/IBM", {"\b", "\r", "\n", "", " \b"}, 3},
    };
    for (uint8_t i = 0; i < 5; ++i) {
        const PrinterCategory* c = find_category(i);
        // Stops the test here, since the lines below read through the pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name, rows[i].name);
        EXPECT_EQ(c->modes, rows[i].modes);
        for (int s = 0; s < 5; ++s) EXPECT_EQ(std::string(c->control[s]), rows[i].control[s]) << c->name << " " << s;
        EXPECT_EQ(category_index(c), i);
    }
}

TEST(Categories, AnIndexPastTheTableNamesNothing) {
    // The table has rows 0 to 4, so 5 is the first index past it; 255 is the largest a uint8_t
    // holds.
    EXPECT_EQ(find_category(5), nullptr);
    EXPECT_EQ(find_category(255), nullptr);
}

}  // namespace
}  // namespace ks
