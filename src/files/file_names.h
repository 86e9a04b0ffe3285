// File-name text rules: the normalised form in which DOS stores names, the base name, and the
// shortened name that the password prompt shows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks {

// Normalises a NUL-terminated name in place: per component (between backslashes and colons)
// at most 8 name and 3 extension characters, a second dot drops the rest of the component,
// "." and ".." stay, spaces and control characters go, letters (accented ones of code page
// 437 included) become capitals, and a dot that would end a component goes.
void normalise_name(char* name);

// The capital of a code page 437 letter; every other byte unchanged.
uint8_t upper_case_letter(uint8_t c);

// The base name: the part after the last colon or backslash.
const char* base_name(const char* name);

inline constexpr std::size_t PromptNameRoom = 38;

// The name as the password prompt shows it: unchanged up to 38 characters; a longer one as
// its beginning up to and including the first backslash, "...", and as many whole trailing
// components (each with its backslash) as fit in 38. out holds 39 bytes.
void shorten_for_prompt(const char* name, char* out);

}  // namespace ks
