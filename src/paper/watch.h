// The live view of keystrike-paper --watch: the page under the head drawn in the terminal as
// the file of printer bytes grows.
#pragma once

#include <optional>
#include <string>

#include "paper/page_model.h"

namespace ks::paper {

// The frame for a terminal of rows x columns: the current page's text lines (the head's line
// near the bottom, as paper comes out of a printer), the head's cell in reverse video, and a
// status line. Plain ANSI escapes; the screen is redrawn whole.
std::string watch_frame(const Interpreter& paper, const std::string& name, int rows, int columns);

// Runs the view until q, Ctrl-C or a signal to end. Sleeps in the kernel (inotify on the file
// and its directory, the terminal, SIGWINCH) while nothing arrives. Without a profile it
// follows the printer category in Keystrike's settings file beside the file (else in the
// current directory), reading the file again when the category changes. False with why when
// the terminal or the file cannot be watched.
bool watch_file(const std::string& path, std::optional<Profile> profile, std::string& why);

}  // namespace ks::paper
