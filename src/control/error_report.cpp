#include "control/error_report.h"

#include <array>

namespace ks {

namespace {

// Messages by the low byte of an ErrorCode, 1 to 38; nullptr where a code has none.
// clang-format off
constexpr std::array<const char*, 39> Messages{{
    /* 00h */ nullptr,
    /* 01h */ "Must Use DOS Version 2.0 or Higher",
    /* 02h */ "File not Found",
    /* 03h */ nullptr,
    /* 04h */ "Too Many Open Files",
    /* 05h */ nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 06h-0Eh
    /* 0Fh */ "Invalid Drive Specification",
    nullptr, nullptr, nullptr, nullptr,                                               // 10h-13h
    /* 14h */ "Disk is Full",
    /* 15h */ "File Already Exists",
    /* 16h */ "End of File",
    /* 17h */ nullptr,
    /* 18h */ "Directory Full",
    /* 19h */ "Invalid File Name",
    /* 1Ah */ nullptr,
    /* 1Bh */ nullptr,
    /* 1Ch */ "Error Closing File",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                    // 1Dh-23h
    /* 24h */ "Error Initializing Port",
    /* 25h */ nullptr,
    /* 26h */ nullptr,
}};
// clang-format on
static_assert(Messages.size() == 38 + 1);

// Cursor to column 0 of row 23, bold on, the label.
// clang-format off
constexpr char LabelScript[] = "\x10\x00\x17\x1D" "ERROR:  ";
// clang-format on

}  // namespace

const char* error_message(ErrorCode code) {
    const uint8_t index = code & 0xFF;
    return index < Messages.size() ? Messages[index] : nullptr;
}

void report_message(Screen& screen, const char* message) {
    screen.draw_script(LabelScript);
    if (message != nullptr) screen.draw_script(message);
    screen.pause_hundredths(200);
    screen.draw_script("\x0D\x0B");
}

ErrorCode report_error(Screen& screen, ErrorCode code) {
    report_message(screen, error_message(code));
    return code;
}

}  // namespace ks
