// The error messages and the error report on row 23.
#pragma once

#include "common/result.h"
#include "screen/screen.h"

namespace ks {

// The message of a code's low byte, or nullptr when it has none (values outside 1 to 38
// included).
const char* error_message(ErrorCode code);

// Shows "ERROR:  " and the code's message in bold on row 23 for two seconds, then blanks the
// row. Hands the code back unchanged.
ErrorCode report_error(Screen& screen, ErrorCode code);

// The same report for a message of the program's own.
void report_message(Screen& screen, const char* message);

// Reported when a completed setup cannot write the settings file.
inline constexpr char SettingsNotWritten[] = "Settings File not Written";

}  // namespace ks
