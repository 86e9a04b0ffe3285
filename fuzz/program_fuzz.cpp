// The typing run on the sim machine, fed any sequence of BIOS key words while the printer's and
// the serial port's statuses change under it. Before every key the program reads, the loop's
// invariants must hold:
//   - the line is at most 200 bytes and ends in its 0 byte; the cursor lies inside it (and, when
//     the loop reads, inside the window on it: a busy prompt may come between the two moves);
//   - the cursor column is 0 to 78, and the screen cursor stands there when the loop reads;
//   - in line mode every used command slot is named by exactly one marker of the line;
//   - the "Pos" field shows the head column, never below 1; and on a printer whose motions can
//     be followed from its bytes (the "Standard Printer" category, no printer commands, no
//     setup), that column is the one the printer was driven to.
// A broken invariant aborts, so that libFuzzer keeps the input.
//
// Input: byte 0 chooses the category (low 3 bits) and character mode (bit 3); then pairs of
// bytes (op, arg), each a key or a change of a port's state.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/sim/sim_machine.h"
#include "settings/current_settings.h"
#include "typing/printer_output.h"
#include "typing/typing_engine.h"
#include "typing/typing_run.h"

namespace ks {

struct TypingEngineProbe {
    static void check(const TypingEngine& e, const PrinterOutput& output, const SimMachine& sim, bool line_mode,
                      int model_column);
};

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

void TypingEngineProbe::check(const TypingEngine& e, const PrinterOutput& output, const SimMachine& sim, bool line_mode,
                              int model_column) {
    if (e.line_end_ > LineBufferSize - 1) broken("line over 200 bytes");
    if (e.line_buffer_[e.line_end_] != 0) broken("line without its 0 byte");
    if (e.cursor_pos_ > e.line_end_) broken("cursor outside the line");
    if (e.cursor_column_ > LastColumn) broken("cursor column above 78");
    // The rest holds where the typing loop reads its keys, with the screen cursor in the
    // line: not inside the command prompt (a slot is taken there before its command is
    // stored), the busy prompt or a message.
    if (sim.cursor().row != 1) return;
    if (e.window_start_ > e.cursor_pos_) broken("cursor outside the line");  // the window follows it after a prompt
    if (sim.cursor().column != e.cursor_column_) broken("screen cursor away from the cursor column");
    if (line_mode) {
        const CommandSet& set = e.commands_.commands_;
        for (uint8_t slot = 0; slot < CommandSlots; ++slot) {
            if (set.slot_table[slot] == FreeSlot) continue;
            if (set.slot_table[slot] >= set.pool_used) broken("slot outside the pool");
            int named = 0;
            for (uint8_t p = 0; p < e.line_end_;) {
                if (e.line_buffer_[p] == CommandMarkerByte && p + 2 < e.line_end_) {
                    if (e.line_buffer_[p + 1] == slot) ++named;
                    p = static_cast<uint8_t>(p + CommandMarkerSize);
                } else {
                    ++p;
                }
            }
            if (named != 1) broken("a used command slot not named exactly once in line mode");
        }
    }
    if (output.head_column < 1) broken("head column below the margin");
    // The "Pos" field, when row 23 holds it (not a prompt or a message).
    const std::string row = sim.row_text(23);
    if (row.find_first_not_of(' ') == 69 && row.compare(69, 4, "Pos ") == 0) {
        const unsigned shown = static_cast<unsigned>(std::strtoul(row.c_str() + 73, nullptr, 10));
        if (shown != output.head_column) broken("Pos field differs from the head column");
    }
    if (model_column > 0 && model_column != output.head_column) broken("head column differs from the printer's");
}

namespace {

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
constexpr uint16_t AltKeypadSlot = 0x1E00;  // stands for a character typed with Alt on the keypad
constexpr uint16_t AltLetterSlot = 0x1200;  // stands for Alt with any key of the letter rows

// The head column a "Standard Printer" was driven to: blank and printable bytes one to the
// right, backspace one to the left (not past the margin), carriage return to the margin.
struct HeadModel {
    int column = 1;
    bool valid = true;
    size_t seen = 0;
    void follow(const std::vector<uint8_t>& bytes) {
        for (; seen < bytes.size(); ++seen) {
            const uint8_t b = bytes[seen];
            if (b == '\r') {
                column = 1;
                valid = true;
            } else if (b == '\b') {
                if (column > 1) --column;
            } else if (b == '\n') {
            } else if (b < 0x20 || b == 0x7F) {
                valid = false;  // a control byte the model does not follow
            } else {
                ++column;
            }
        }
    }
};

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

    // The printer model holds only where the bytes tell the head's moves.
    bool model_on = category == 1;
    for (size_t i = 1; i + 1 < size; i += 2) {
        if (data[i] >= 0x80 && data[i] < 0xC0) {
            const uint16_t word = FunctionKeys[data[i] % FunctionKeys.size()];
            // Printer commands, setup, and the keys that can type control bytes (compose,
            // Alt with the keypad) send bytes the model cannot follow.
            if (word == FormatKey || word == SetupKey || word == ComposeKey || word == AltKeypadSlot) {
                model_on = false;
            }
        }
        if (data[i] >= 0xC0 && data[i] < 0xE0) model_on = false;  // raw words may be any key
    }
    HeadModel model;

    const auto check = [&](SimMachine& m) {
        int model_column = 0;
        if (model_on) {
            model.follow(m.printers[0].received);
            if (model.valid) model_column = model.column;
        }
        TypingEngineProbe::check(engine, output, m, state.typing_state == TypingLine, model_column);
    };

    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t op = data[i];
        const uint8_t arg = data[i + 1];
        if (op < 0x80) {
            // A printable character typed on the main keys.
            const uint8_t c = static_cast<uint8_t>(0x20 + op % 95);
            sim.then(check);
            sim.type_key(static_cast<uint16_t>(0x0200 | c), shift_flags::NumLock);
        } else if (op < 0xC0) {
            const uint16_t word = FunctionKeys[op % FunctionKeys.size()];
            if (word == SetupKey) sim.then([&choice, arg](SimMachine&) { choice = arg; });
            sim.then(check);
            uint16_t typed = word;
            if (word == AltKeypadSlot) typed = arg;  // scan 0: the character as typed on the keypad
            if (word == AltLetterSlot) typed = static_cast<uint16_t>((0x10 + arg % 0x23) << 8);
            sim.type_key(typed, (arg & 1) ? shift_flags::LeftShift : shift_flags::NumLock);
        } else if (op < 0xE0) {
            sim.then(check);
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
    sim.then(check);

    run.run();
    return 0;
}
