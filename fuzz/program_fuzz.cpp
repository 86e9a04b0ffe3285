// The typing run on the sim machine, fed any sequence of BIOS key words while the printer's and
// the serial port's statuses change under it, and Setup changes the category and the mode.
// Before every key the program reads, the loop's invariants must hold:
//   - the line is at most 200 bytes and ends in its 0 byte; the cursor lies inside it (and, when
//     the loop reads, inside the window on it: a busy prompt may come between the two moves);
//   - the cursor column is 0 to 78, and the screen cursor stands there when the loop reads;
//   - every 255 in the line begins a whole marker, and every used command slot is named by
//     exactly one marker, in both modes; the same for the previous line and its commands;
//   - the "Pos" field shows the head column, never below 1;
//   - a change of mode or category finishes the line: no line is carried across it;
//   - every command typed is sent once, whole: a line-mode line that becomes the previous line
//     was printed, its characters and its commands' bytes in their places, exactly once;
// and, while the bytes to the printer can be followed (no printer commands, no keys that type
// control bytes), on a model of the paper:
//   - no byte is struck twice: nothing but a key typed in character mode strikes where a byte
//     already stands (the head brought back over a line by a carriage return without a line
//     feed, or a reverse line feed, leaves that paper to the user);
//   - the head column is the one the printer was driven to, on a category whose head-left
//     string moves it.
// A broken invariant aborts, so that libFuzzer keeps the input.
//
// Input: byte 0 chooses the category (low 3 bits) and character mode (bit 3); then pairs of
// bytes (op, arg), each a key or a change of a port's state.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "settings/current_settings.h"
#include "typing/line_view.h"
#include "typing/printer_output.h"
#include "typing/typing_engine.h"
#include "typing/typing_run.h"

namespace ks {
namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Every 255 of a line begins a whole marker, and every used slot of its commands is named by
// exactly one marker.
void check_markers(std::span<const uint8_t> line, const CommandSet& set, const char* split, const char* named_once) {
    std::array<int, CommandSlots> named{};
    for (size_t p = 0; p < line.size();) {
        if (line[p] != CommandMarkerByte) {
            ++p;
            continue;
        }
        if (p + 2 >= line.size() || line[p + 2] != CommandMarkerByte || line[p + 1] >= CommandSlots) broken(split);
        ++named[line[p + 1]];
        p += CommandMarkerSize;
    }
    for (uint8_t slot = 0; slot < CommandSlots; ++slot) {
        const bool used = set.slot_table[slot] != FreeSlot;
        if (used && set.slot_table[slot] >= set.pool_used) broken("slot outside the pool");
        if (named[slot] != (used ? 1 : 0)) broken(named_once);
    }
}

void check_loop(const LineView& v, const PrinterOutput& output, const SimMachine& sim) {
    if (v.line_end > LineBufferSize - 1) broken("line over 200 bytes");
    if (v.buffer[v.line_end] != 0) broken("line without its 0 byte");
    if (v.cursor_pos > v.line_end) broken("cursor outside the line");
    if (v.cursor_column > LastColumn) broken("cursor column above 78");
    // The rest holds where the typing loop reads its keys, with the screen cursor in the
    // line: not inside the command prompt (a slot is taken there before its command is
    // stored), the busy prompt or a message.
    if (sim.cursor().row != 1) return;
    if (v.window_start > v.cursor_pos) broken("cursor outside the line");  // the window follows it after a prompt
    if (sim.cursor().column != v.cursor_column) broken("screen cursor away from the cursor column");
    check_markers(v.line(), v.commands, "a command's marker split", "a used command slot not named exactly once");
    check_markers(v.previous_line, v.saved_commands, "a marker of the previous line split",
                  "a saved command slot not named exactly once in the previous line");
    if (output.head_column < 1) broken("head column below the margin");
    // The "Pos" field, when row 23 holds it (not a prompt or a message).
    const std::string row = sim.row_text(23);
    if (row.find_first_not_of(' ') == 69 && row.compare(69, 4, "Pos ") == 0) {
        const unsigned shown = static_cast<unsigned>(std::strtoul(row.c_str() + 73, nullptr, 10));
        if (shown != output.head_column) broken("Pos field differs from the head column");
    }
}

// The bytes Enter sends for a line-mode line between its two carriage returns: each character,
// and for each marker its command's bytes.
std::vector<uint8_t> printed_form(std::span<const uint8_t> line, const CommandSet& set) {
    std::vector<uint8_t> out;
    for (size_t p = 0; p < line.size();) {
        if (line[p] == CommandMarkerByte && p + 2 < line.size()) {
            if (const auto bytes = LineView::command_bytes(set, line[p + 1]))
                out.insert(out.end(), bytes->begin(), bytes->end());
            p += CommandMarkerSize;
        } else {
            out.push_back(line[p++]);
        }
    }
    return out;
}

size_t occurrences(const std::vector<uint8_t>& text, const std::vector<uint8_t>& part) {
    size_t count = 0;
    for (auto at = text.begin(); (at = std::search(at, text.end(), part.begin(), part.end())) != text.end(); ++at) {
        ++count;
    }
    return count;
}

// The line as the loop last read a key with it, to tell what became of it by the next key.
struct LineLedger {
    bool valid = false;
    bool line_mode = false;
    const PrinterCategory* category = nullptr;
    std::vector<uint8_t> line;
    std::vector<uint8_t> previous;
    std::vector<uint8_t> form;

    // new_bytes: what LPT1: received since the snapshot.
    void check_and_take(const LineView& v, bool now_line_mode, const PrinterCategory* now_category,
                        const std::vector<uint8_t>& new_bytes) {
        const std::vector<uint8_t> previous_now(v.previous_line.begin(), v.previous_line.end());
        // The line became the previous line (Enter, or a change of mode finishing it): in line
        // mode it went to the printer once, whole, between two carriage returns.
        if (valid && line_mode && !line.empty() && line != previous && previous_now == line && v.line_end == 0) {
            std::vector<uint8_t> sent{'\r'};
            sent.insert(sent.end(), form.begin(), form.end());
            sent.push_back('\r');
            if (occurrences(new_bytes, sent) != 1) broken("a line taken without being printed once, whole");
        }
        // A change of mode or category finishes the line before it applies.
        if (valid && (line_mode != now_line_mode || category != now_category) && v.line_end != 0) {
            broken("a line carried across a change of mode or category");
        }
        valid = true;
        line_mode = now_line_mode;
        category = now_category;
        line.assign(v.line().begin(), v.line().end());
        previous = previous_now;
        form = printed_form(v.line(), v.commands);
    }
};

// The paper of a printer whose motions are all told by its bytes: carriage return, line feed,
// backspace, blank, reverse line feed (ESC LF); what each printable byte struck on the line the
// head stands on. A line once left is not come back to but by a reverse line feed, after which
// what lies where is the user's to judge, so only the head's line is kept.
struct PaperModel {
    int column = 1;
    bool column_known = true;  // lost to a control byte the model does not follow, until a return
    bool head_followable = true;
    bool escape = false;
    std::array<uint8_t, 256> struck{};        // by column; columns beyond are not followed
    std::array<uint8_t, 256> since_return{};  // what the step struck after its last return

    void clear_line() {
        struck.fill(0);
        since_return.fill(0);
    }

    // typing: the bytes come from a key typed in character mode, which may strike over the
    // line at the user's wish.
    void follow(const std::vector<uint8_t>& bytes, size_t from, bool typing) {
        bool returned = false;
        bool fed = false;
        for (size_t i = from; i < bytes.size(); ++i) {
            const uint8_t b = bytes[i];
            if (escape) {
                escape = false;
                if (b == '\n') {
                    clear_line();
                } else {
                    column_known = false;
                }
                continue;
            }
            if (b == 0x1B) {
                escape = true;
            } else if (b == '\r') {
                column = 1;
                column_known = true;
                head_followable = true;
                returned = true;
                since_return.fill(0);
            } else if (b == '\n') {
                clear_line();
                fed = true;
            } else if (b == '\b') {
                if (column > 1) --column;
            } else if (b == ' ') {
                ++column;
            } else if (b < 0x20 || b == 0x7F) {
                column_known = false;
            } else {
                if (column_known && column < static_cast<int>(struck.size())) {
                    uint8_t& cell = struck[column];
                    if (!typing && cell != 0) broken("a byte struck twice");
                    cell = b;
                    since_return[column] = b;
                }
                ++column;
            }
        }
        // A return without a feed (the line discarded, recalled, or its start sought) brings
        // the head back over what stood on this line on purpose.
        if (returned && !fed) struck = since_return;
    }
};

// clang-format off
constexpr std::array<uint16_t, 40> FunctionKeys = {
    0x1C0D, 0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00, 0x4900, 0x5100, 0x0E08,
    0x5300, 0x7500, 0x7600, 0x6100, 0x5B00, 0x5400, 0x0300, 0x8200, 0x0F09, 0x011B,
    0x5200, 0x4BE0, 0x4DE0, 0x47E0, 0x4FE0, 0x53E0, 0x1C0A, 0xE00D, 0x7300, 0x7400,
    0x7700, 0x8400, 0x0E7F, 0x071E, 0x4A2D, 0x4E2B, 0x372A, 0xE02F, 0x1E00, 0x1200,
};
// clang-format on
constexpr uint16_t FormatKey = 0x5B00;
constexpr uint16_t SetupKey = 0x5400;
constexpr uint16_t ComposeKey = 0x0300;
constexpr uint16_t AltMinusKey = 0x8200;
constexpr uint16_t AltKeypadSlot = 0x1E00;  // stands for a character typed with Alt on the keypad
constexpr uint16_t AltLetterSlot = 0x1200;  // stands for Alt with any key of the letter rows

// A key that may type a printable character: its word carries one, or it is Alt with minus.
bool types_a_character(uint16_t word) {
    const uint8_t low = word & 0xFF;
    return (low >= 0x20 && low < 0x7F) || word == AltMinusKey;
}

}  // namespace
}  // namespace ks

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ks;
    if (size < 1 || size > 4096) return 0;
    const uint8_t category = static_cast<uint8_t>((data[0] & 7) % PrinterCategories.size());
    const uint8_t mode = (data[0] & 0x08) ? ModeCharacter : ModeLine;

    // The typing engine with the parts beneath it, as the program wires them; Setup sets the
    // category and mode that the key's argument names.
    test::TypingRun run(category, mode);
    uint8_t choice = 0;
    run.setup.choose = [&choice](CurrentSettings& settings) {
        settings.category = &PrinterCategories[choice % PrinterCategories.size()];
        settings.mode = (choice & 0x08) ? ModeCharacter : ModeLine;
    };
    SimMachine& sim = run.sim;
    SharedState& state = run.state;
    PrinterOutput& output = run.output;
    TypingEngine& engine = run.engine;
    sim.step_limit = 3'000'000;

    // The paper model holds only where the bytes tell the head's moves and strikes.
    bool model_on = true;
    for (size_t i = 1; i + 1 < size; i += 2) {
        if (data[i] >= 0x80 && data[i] < 0xC0) {
            const uint16_t word = FunctionKeys[data[i] % FunctionKeys.size()];
            // Printer commands and the keys that can type control bytes (compose, Alt with
            // the keypad) send bytes the model cannot follow.
            if (word == FormatKey || word == ComposeKey || word == AltKeypadSlot) model_on = false;
        }
        if (data[i] >= 0xC0 && data[i] < 0xE0) model_on = false;  // raw words may be any key
    }
    PaperModel paper;
    LineLedger ledger;
    size_t seen = 0;
    bool pending_typing = false;  // the key the loop read last may strike over the line

    const auto check = [&](SimMachine& m, bool typing_key) {
        const LineView view = engine.line_view();
        check_loop(view, output, m);
        // Before the run the first key is still to come; at a prompt, a message or the dialog
        // the key the loop read last is not done yet.
        if (state.typing_state == TypingOff) {
            pending_typing = typing_key && mode == ModeCharacter;
            return;
        }
        if (m.cursor().row != 1) return;
        const std::vector<uint8_t>& received = m.printers[0].received;
        const std::vector<uint8_t> new_bytes(received.begin() + static_cast<std::ptrdiff_t>(seen), received.end());
        ledger.check_and_take(view, state.typing_state == TypingLine, state.current_settings.category, new_bytes);
        if (model_on) {
            paper.follow(received, seen, pending_typing);
            // A category whose head-left string is empty moves "Pos" but not the head.
            if (state.current_settings.category->control[control_string::HeadLeft][0] == 0) {
                paper.head_followable = false;
            }
            if (paper.column_known && paper.head_followable && paper.column != output.head_column) {
                broken("head column differs from the printer's");
            }
        }
        seen = received.size();
        pending_typing = typing_key && state.typing_state == TypingCharacter;
    };

    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t op = data[i];
        const uint8_t arg = data[i + 1];
        if (op < 0x80) {
            // A printable character typed on the main keys.
            const uint8_t c = static_cast<uint8_t>(0x20 + op % 95);
            sim.then([&check](SimMachine& m) { check(m, true); });
            sim.type_key(static_cast<uint16_t>(0x0200 | c), shift_flags::NumLock);
        } else if (op < 0xC0) {
            const uint16_t word = FunctionKeys[op % FunctionKeys.size()];
            if (word == SetupKey) sim.then([&choice, arg](SimMachine&) { choice = arg; });
            sim.then([&check, word](SimMachine& m) { check(m, types_a_character(word)); });
            uint16_t typed = word;
            if (word == AltKeypadSlot) typed = arg;  // scan 0: the character as typed on the keypad
            if (word == AltLetterSlot) typed = static_cast<uint16_t>((0x10 + arg % 0x23) << 8);
            sim.type_key(typed, (arg & 1) ? shift_flags::LeftShift : shift_flags::NumLock);
        } else if (op < 0xE0) {
            sim.then([&check](SimMachine& m) { check(m, true); });
            sim.type_key(static_cast<uint16_t>(arg << 8 | (op & 0x1F) << 3), shift_flags::NumLock);
        } else if (op < 0xF0) {
            sim.then([op, arg](SimMachine& m) {
                SimPrinter& p = m.printers[0];
                switch (op & 3) {
                    case 0: p.busy_polls = arg * 40u; break;
                    case 1: p.status = arg; break;
                    case 2: p.timeouts = arg & 3; break;
                    default: p.status = printer_status::NotBusy | printer_status::Selected; break;
                }
            });
        } else {
            sim.then([op, arg](SimMachine& m) {
                SimSerialPort& s = m.serial[0];
                switch (op & 3) {
                    case 0: s.incoming.push_back(arg & 1 ? 0x11 : 0x13); break;
                    case 1: s.line = arg; break;
                    case 2: s.modem = arg; break;
                    default: s.timeouts = arg & 3; break;
                }
            });
        }
    }
    sim.then([&check](SimMachine& m) { check(m, false); });

    run.run();
    return 0;
}
