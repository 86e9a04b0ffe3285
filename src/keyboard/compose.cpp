/*
 * Turns the keys typed after the compose key into one character code. A plain digit as the first
 * key starts a numeric entry of set and character number, which is checked against the limits of
 * the set; any other first key is paired with the next one. A pair is looked up as a digraph first
 * and then as a base letter with a mark, in either order of typing. The lookups run over constant
 * tables and keep no state between calls, and an unknown combination gives an empty result.
 */
#include "keyboard/compose.h"

#include <array>

#include "keyboard/extended_chars.h"
#include "keyboard/keyboard.h"

namespace ks {

namespace {

struct Digraph {
    char first;
    char second;
    CharPair result;
};

struct Mark {
    char character;
    uint8_t number;
};

// A character of set 1 made of a base and a mark. A base below 20h is itself a character of
// set 1 (the dotless i and j); any other base is a plain letter.
struct Composition {
    uint8_t number;
    uint8_t base;
    uint8_t mark;
};

// The dotless letters are set 1 characters 24 and 25. Being below 20h, they can stand in the base
// field beside plain letters without being taken for one.
constexpr uint8_t DotlessI = 24;
constexpr uint8_t DotlessJ = 25;
constexpr uint8_t MarkNumberMask = 0x7F;

// clang-format off
// Searched in this order; either order of the two characters matches.
// characters  result
constexpr std::array<Digraph, 46> Digraphs = {{
    {'A', 'E', {1, 36}},  {'a', 'e', {1, 37}},  {'I', 'J', {1, 138}}, {'i', 'j', {1, 139}},
    {'O', 'E', {1, 166}}, {'o', 'e', {1, 167}}, {'o', 'x', {4, 24}},  {'s', 's', {1, 23}},
    {'L', '-', {4, 11}},  {'P', '|', {4, 5}},   {'<', '<', {4, 9}},   {'>', '>', {4, 10}},
    {'Y', '=', {4, 12}},  {'P', 't', {4, 13}},  {'c', '/', {4, 19}},  {'+', '-', {6, 1}},
    {'<', '=', {6, 2}},   {'>', '=', {6, 3}},   {'=', '=', {6, 14}},  {'~', '~', {6, 13}},
    {'/', '=', {6, 99}},  {'T', 'M', {4, 41}},  {'t', 'm', {4, 41}},  {'S', 'M', {4, 42}},
    {'s', 'm', {4, 42}},  {'R', 'O', {4, 22}},  {'r', 'o', {4, 22}},  {'C', 'O', {4, 23}},
    {'c', 'o', {4, 23}},  {'R', 'x', {4, 43}},  {'r', 'x', {4, 43}},  {'/', '2', {4, 17}},
    {'/', '4', {4, 18}},  {'*', '.', {4, 3}},   {'*', '*', {4, 0}},   {'*', 'o', {4, 45}},
    {'*', 'O', {4, 1}},   {'a', 'o', {1, 35}},  {'f', '-', {4, 14}},  {'a', '=', {4, 15}},
    {'o', '=', {4, 16}},  {'?', '?', {4, 8}},   {'!', '!', {4, 7}},   {'n', '-', {4, 33}},
    {'m', '-', {4, 34}},  {'-', '-', {4, 34}},
}};

// Built from Digraphs at compile time, so the published list cannot drift from the table that is
// searched. Spellings that share a result, such as TM and tm, are listed separately.
constexpr auto DigraphSpellings = [] {
    std::array<std::array<char, 2>, Digraphs.size()> spellings{};
    for (std::size_t i = 0; i < Digraphs.size(); ++i) spellings[i] = {Digraphs[i].first, Digraphs[i].second};
    return spellings;
}();

// mark character  mark number
constexpr std::array<Mark, 15> Marks = {{
    {'`', 0},  {':', 1},  {'~', 2},  {'^', 3},   {'-', 4},   {'/', 5},   {'\'', 6}, {'"', 7},
    {'_', 8},  {'@', 14}, {'.', 15}, {',', 17},  {';', 18},  {'v', 19},  {'\\', 20},
}};

constexpr auto MarkCharacters = [] {
    std::array<char, Marks.size()> characters{};
    for (std::size_t i = 0; i < Marks.size(); ++i) characters[i] = Marks[i].character;
    return characters;
}();

// Set 1, ascending by character number, which is also the search order.
// character number, base, mark number
constexpr std::array<Composition, 175> Set1Compositions = {{
    {26, 'A', 6},      {27, 'a', 6},      {28, 'A', 3},      {29, 'a', 3},      {30, 'A', 7},      {31, 'a', 7},
    {32, 'A', 0},      {33, 'a', 0},      {34, 'A', 14},     {35, 'a', 14},     {38, 'C', 17},     {39, 'c', 17},
    {40, 'E', 6},      {41, 'e', 6},      {42, 'E', 3},      {43, 'e', 3},      {44, 'E', 7},      {45, 'e', 7},
    {46, 'E', 0},      {47, 'e', 0},      {48, 'I', 6},      {49, DotlessI, 6}, {50, 'I', 3},      {51, DotlessI, 3},
    {52, 'I', 7},      {53, DotlessI, 7}, {54, 'I', 0},      {55, DotlessI, 0}, {56, 'N', 2},      {57, 'n', 2},
    {58, 'O', 6},      {59, 'o', 6},      {60, 'O', 3},      {61, 'o', 3},      {62, 'O', 7},      {63, 'o', 7},
    {64, 'O', 0},      {65, 'o', 0},      {66, 'U', 6},      {67, 'u', 6},      {68, 'U', 3},      {69, 'u', 3},
    {70, 'U', 7},      {71, 'u', 7},      {72, 'U', 0},      {73, 'u', 0},      {74, 'Y', 7},      {75, 'y', 7},
    {76, 'A', 2},      {77, 'a', 2},      {78, 'D', 4},      {79, 'd', 4},      {80, 'O', 5},      {81, 'o', 5},
    {82, 'O', 2},      {83, 'o', 2},      {84, 'Y', 6},      {85, 'y', 6},      {92, 'A', 8},      {93, 'a', 8},
    {94, 'A', 18},     {95, 'a', 18},     {96, 'C', 6},      {97, 'c', 6},      {98, 'C', 19},     {99, 'c', 19},
    {100, 'C', 3},     {101, 'c', 3},     {102, 'C', 15},    {103, 'c', 15},    {104, 'D', 19},    {105, 'd', 19},
    {106, 'E', 19},    {107, 'e', 19},    {108, 'E', 15},    {109, 'e', 15},    {110, 'E', 8},     {111, 'e', 8},
    {112, 'E', 18},    {113, 'e', 18},    {114, 'G', 6},     {115, 'g', 6},     {118, 'G', 19},    {119, 'g', 19},
    {120, 'G', 17},    {122, 'G', 3},     {123, 'g', 3},     {124, 'G', 15},    {125, 'g', 15},    {126, 'H', 3},
    {127, 'h', 3},     {128, 'H', 4},     {129, 'h', 4},     {130, 'I', 15},    {131, DotlessI, 15}, {132, 'I', 8},
    {133, DotlessI, 8}, {134, 'I', 18},    {135, 'i', 18},    {136, 'I', 2},     {137, DotlessI, 2}, {140, 'J', 3},
    {141, DotlessJ, 3}, {142, 'K', 17},    {143, 'k', 17},    {144, 'L', 6},     {145, 'l', 6},     {146, 'L', 19},
    {147, 'l', 19},    {148, 'L', 17},    {149, 'l', 17},    {150, 'L', 1},     {151, 'l', 1},     {152, 'L', 20},
    {153, 'l', 20},    {154, 'N', 6},     {155, 'n', 6},     {158, 'N', 19},    {159, 'n', 19},    {160, 'N', 17},
    {161, 'n', 17},    {164, 'O', 8},     {165, 'o', 8},     {168, 'R', 6},     {169, 'r', 6},     {170, 'R', 19},
    {171, 'r', 19},    {172, 'R', 17},    {173, 'r', 17},    {174, 'S', 6},     {175, 's', 6},     {176, 'S', 19},
    {177, 's', 19},    {178, 'S', 17},    {179, 's', 17},    {180, 'S', 3},     {181, 's', 3},     {182, 'T', 19},
    {183, 't', 19},    {184, 'T', 17},    {185, 't', 17},    {186, 'T', 4},     {187, 't', 4},     {192, 'U', 8},
    {193, 'u', 8},     {194, 'U', 18},    {195, 'u', 18},    {196, 'U', 14},    {197, 'u', 14},    {198, 'U', 2},
    {199, 'u', 2},     {200, 'W', 3},     {201, 'w', 3},     {202, 'Y', 3},     {203, 'y', 3},     {204, 'Z', 6},
    {205, 'z', 6},     {206, 'Z', 19},    {207, 'z', 19},    {208, 'Z', 15},    {209, 'z', 15},    {212, 'D', 8},
    {213, 'd', 8},     {214, 'L', 8},     {215, 'l', 8},     {216, 'N', 8},     {217, 'n', 8},     {218, 'R', 0},
    {219, 'r', 0},     {220, 'S', 8},     {221, 's', 8},     {222, 'T', 8},     {223, 't', 8},     {226, 'Y', 0},
    {227, 'y', 0},
}};
// clang-format on

// Ascending by character number, and no base and mark name two characters.
constexpr bool compositions_well_formed() {
    // Every pair is compared, not just neighbours, because two entries with the same base and mark
    // could lie far apart. find_composition returns the first match, so the later of the two could
    // never be reached.
    for (std::size_t i = 0; i < Set1Compositions.size(); ++i) {
        for (std::size_t j = i + 1; j < Set1Compositions.size(); ++j) {
            const Composition& a = Set1Compositions[i];
            const Composition& b = Set1Compositions[j];
            if (a.number >= b.number || (a.base == b.base && a.mark == b.mark)) return false;
        }
    }
    return true;
}
static_assert(compositions_well_formed());

constexpr bool is_digit_key(KeyCode code) { return code >= '0' && code <= '9'; }

// Numbers of a numeric entry stop growing once no set or character can match them.
constexpr unsigned NumberCap = 1000;
// A number below 1000 still takes one more digit, so the result is at most 9999 and cannot
// overflow however long the user types. Typing 65535 gives 6, 65, 655, 6553 and then stays there.
// The digit must be a key that is_digit_key accepts.
constexpr unsigned add_digit(unsigned number, KeyCode digit) {
    return number >= NumberCap ? number : number * 10 + (digit - '0');
}

// Keys whose low byte is a character: plain characters, and Alt with a letter (the upper-case
// letter) or a main-row digit.
constexpr bool names_a_character(KeyCode code) {
    return is_plain(code) || key_kind(code) == 0xFE || key_kind(code) == 0xFF;
}

std::optional<KeyCode> find_digraph(KeyCode first, KeyCode second) {
    // An accented letter or a function key whose low byte happens to equal one of the
    // characters makes no digraph: their low bytes mean something else.
    if (!names_a_character(first) || !names_a_character(second)) return std::nullopt;
    // Only low bytes are compared, which is why the kinds of both keys are checked beforehand.
    // Case counts: A with e matches neither AE nor ae.
    const auto matches = [](const Digraph& d, KeyCode a, KeyCode b) {
        return key_low(a) == static_cast<uint8_t>(d.first) && key_low(b) == static_cast<uint8_t>(d.second);
    };
    // The whole table is tried in the typed order before the second loop tries the keys swapped. E
    // then A finds nothing here, and the second loop matches it to AE, character 36 of set 1.
    for (const Digraph& d : Digraphs) {
        if (matches(d, first, second)) return extended_char(d.result);
    }
    for (const Digraph& d : Digraphs) {
        if (matches(d, second, first)) return extended_char(d.result);
    }
    return std::nullopt;
}

// The whole key code is compared, not just its low byte, so a key of another kind that shares the
// low byte is no mark. The letter v is a mark in lower case only.
std::optional<uint8_t> find_mark(KeyCode code) {
    for (const Mark& m : Marks) {
        if (code == static_cast<uint8_t>(m.character)) return m.number;
    }
    return std::nullopt;
}

// Gives a table base the form in which a key arrives: 24 becomes 0118h, while 'A' stays 0041h.
constexpr KeyCode base_key(uint8_t base) { return base < 0x20 ? extended_char(1, base) : base; }

// The base must be a full key code, so a dotless letter has to be passed as its set 1 code. A base
// and mark without an entry give nothing.
std::optional<KeyCode> find_composition(KeyCode base, uint8_t mark) {
    for (const Composition& c : Set1Compositions) {
        if (base_key(c.base) == base && (c.mark & MarkNumberMask) == mark) return extended_char(1, c.number);
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyCode> compose_pair(KeyCode first, KeyCode second) {
    if (auto digraph = find_digraph(first, second)) return digraph;

    // The second key is tried as the mark first, and only if it is none does the first key get its
    // turn: C then v and v then C both give character 98. With two marks the first counts as the
    // base and the swapped reading is not tried; no composition has a mark character as its base,
    // so nothing is lost.
    KeyCode base = first;
    std::optional<uint8_t> mark = find_mark(second);
    if (!mark) {
        mark = find_mark(first);
        base = second;
    }
    if (!mark) return std::nullopt;
    // Bases in the table are plain letters or set 1 characters, so other kinds of key end here. An
    // accented letter of set 1 passes this test but is no base in the table, so marks do not
    // stack.
    if (!is_plain(base) && character_set(base) != 1) return std::nullopt;

    // The base as typed goes first because some entries use the plain letter: i with ; is stored
    // under 'i' and gives 135 at once. i with ' has no such entry and is found below under the
    // dotless letter, giving 49.
    if (auto composed = find_composition(base, *mark)) return composed;
    // The accented i and j of lower case are built on the dotless letters.
    if (base == 'i') return find_composition(extended_char(1, DotlessI), *mark);
    if (base == 'j') return find_composition(extended_char(1, DotlessJ), *mark);
    return std::nullopt;
}

// Both spans point to constants that last as long as the program, so callers may keep them.
std::span<const std::array<char, 2>> digraph_spellings() { return DigraphSpellings; }
std::span<const char> mark_characters() { return MarkCharacters; }

std::optional<KeyCode> compose_number(unsigned set, unsigned number) {
    // Set 0 is handled apart because set_limit indexes its table with set - 1 and has no entry for
    // it.
    if (set == 0) {
        if (number < Set0First || number > Set0Last) return std::nullopt;
        return static_cast<KeyCode>(number);
    }
    // The set is tested before set_limit uses it as an index, and both numbers before the casts
    // below, which would turn 300 into 44. Set 1 goes up to 234: that number gives 01EAh, and 235
    // gives nothing.
    if (set > LastCharacterSet || number > set_limit(static_cast<uint8_t>(set))) return std::nullopt;
    return extended_char(static_cast<uint8_t>(set), static_cast<uint8_t>(number));
}

std::optional<KeyCode> compose_character(Keyboard& keyboard) {
    const KeyCode first = keyboard.get_key();
    // A plain digit typed first is always taken as a set number, so such an entry never reaches
    // compose_pair.
    if (!is_digit_key(first)) return compose_pair(first, keyboard.get_key());

    // Numeric entry: digits of the set number, any other key, digits of the character number,
    // any other key.
    unsigned set = add_digit(0, first);
    // Holds the key that ends each run of digits. That key is consumed and dropped, so it does not
    // reach whoever reads the keyboard next.
    KeyCode key;
    while (is_digit_key(key = keyboard.get_key())) set = add_digit(set, key);
    // Without digits the number stays 0, which sets 1 to 12 accept and set 0 refuses. The keys 1 ,
    // 3 8 and Enter give set 1, number 38: 0126h.
    unsigned number = 0;
    while (is_digit_key(key = keyboard.get_key())) number = add_digit(number, key);
    return compose_number(set, number);
}

}  // namespace ks
