// The type commands of ESC/P: the typeface (ESC k), proportional spacing (ESC p and ESC !),
// the pitches (ESC P, M, g, W, SO, SI) and ESC/P2's point size and pitch (ESC X) and
// horizontal motion index (ESC c). A strike carries its typeface and point size; the drawing
// finds the face (fonts.h).
#include <algorithm>
#include <array>
#include <string>

#include "paper/page_model.h"

namespace ks::paper {

namespace {

constexpr int32_t Cpi12 = UnitsPerInch / 12;
constexpr int32_t Cpi15 = UnitsPerInch / 15;
constexpr int32_t Inch120 = UnitsPerInch / 120;
constexpr int32_t Inch360 = UnitsPerInch / 360;

// clang-format off
// Proportional widths of 20h-7Eh at 10.5 point: in 1/360 inch on a 24-pin printer, in 1/120
// inch on a 9-pin one. 20h-3Fh are Epson's published tables (the LQ and ESC/P2 manuals, the
// FX manual's upright column). For 40h-7Eh no published table was at hand: they are the
// widths of the roman face drawn (Nimbus Roman, an em of 1/6 inch, whose digits match the
// published 30/360), rounded to the unit, and 20% wider on nine pins, whose digits are 12/120.
constexpr std::array<uint8_t, 95> Widths360 = {
    30, 18, 30, 30, 30, 36, 36, 18, 24, 24, 30, 30, 18, 30, 18, 30,
    30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 18, 18, 30, 30, 30, 30,
    55, 43, 40, 40, 43, 37, 33, 43, 43, 20, 23, 43, 37, 53, 43, 43,
    33, 43, 40, 33, 37, 43, 43, 57, 43, 43, 37, 20, 17, 20, 28, 30,
    20, 27, 30, 27, 30, 27, 20, 30, 30, 17, 17, 30, 17, 47, 30, 30,
    30, 30, 20, 23, 17, 30, 30, 43, 30, 30, 27, 29, 12, 29, 32,
};
constexpr std::array<uint8_t, 95> Widths120 = {
    12,  5,  8, 12, 12, 12, 12,  5,  6,  6, 12, 12,  7, 12,  6, 10,
    12,  8, 12, 12, 12, 12, 12, 12, 12, 12,  6,  6, 10, 12, 10, 12,
    22, 17, 16, 16, 17, 15, 13, 17, 17,  8,  9, 17, 15, 21, 17, 17,
    13, 17, 16, 13, 15, 17, 17, 23, 17, 17, 15,  8,  7,  8, 11, 12,
     8, 11, 12, 11, 12, 11,  8, 12, 12,  7,  7, 12,  7, 19, 12, 12,
    12, 12,  8,  9,  7, 12, 12, 17, 12, 12, 11, 12,  5, 12, 13,
};
// clang-format on

// Faces that scale to every point size of ESC X; the others have 10.5 and 21 point only.
bool scalable(Typeface face) {
    return face == Typeface::Default || face == Typeface::Roman || face == Typeface::SansSerif ||
           face == Typeface::RomanT || face == Typeface::SansSerifH;
}

}  // namespace

int32_t Interpreter::character_width(char16_t glyph) const {
    if (!proportional_ || hmi_ > 0) return cell_width();
    const bool inside = glyph >= 0x20 && glyph < 0x7F;
    int32_t width = 0;
    if (profile_ == Profile::Epson24) {
        // Other sizes in proportion: INT(points / 10.5 x width + 0.5), as the ESC/P2 manual
        // gives it. A character outside the table takes a digit's width.
        const int32_t base = inside ? Widths360[glyph - 0x20] : 30;
        width = (HalfPoints[point_size_] * base * 2 + 21) / 42 * Inch360;
    } else {
        width = (inside ? Widths120[glyph - 0x20] : 12) * Inch120;
    }
    // Condensed does not apply to proportional characters; double width does.
    if ((attributes_ & attribute::DoubleWidth) || one_line_double_) width *= 2;
    return width;
}

void Interpreter::reset_type() {
    typeface_ = Typeface::Default;
    proportional_ = false;
    point_size_ = 0;
    hmi_ = 0;
}

bool Interpreter::type_escape() {
    const std::vector<uint8_t>& s = sequence_;
    const size_t n = s.size();
    const bool p2 = profile_ == Profile::Epson24;
    // ESC P, M, g, p and ! choose a pitch of 10.5 point and end ESC X and ESC c.
    auto pitch = [&](int32_t units, std::string_view meaning) {
        pitch_ = units;
        point_size_ = 0;
        cancel_hmi();
        return sequence_done(meaning), true;
    };
    switch (s[0]) {
        case 'P': return pitch(Cpi10, "10 cpi");
        case 'M': return pitch(Cpi12, "12 cpi");
        case 'g': return pitch(Cpi15, "15 cpi");
        case 0x0F:
            attributes_ |= attribute::Condensed;
            cancel_hmi();
            return sequence_done("condensed"), true;
        case 0x0E:
            one_line_double_ = true;
            cancel_hmi();
            return sequence_done("one-line double width"), true;
        case 'W':
            if (n < 2) return true;
            if ((s[1] & 1) != 0) attributes_ |= attribute::DoubleWidth;
            else attributes_ &= ~attribute::DoubleWidth;
            cancel_hmi();
            return sequence_done("double width"), true;
        case '!': {
            if (n < 2) return true;
            const uint8_t m = s[1];
            attributes_ = static_cast<uint8_t>(
                ((m & 0x04) ? attribute::Condensed : 0) | ((m & 0x08) ? attribute::Bold : 0) |
                ((m & 0x10) ? attribute::DoubleStrike : 0) | ((m & 0x20) ? attribute::DoubleWidth : 0) |
                ((m & 0x40) ? attribute::Italic : 0) | ((m & 0x80) ? attribute::Underline : 0));
            proportional_ = (m & 0x02) != 0;
            return pitch((m & 0x01) ? Cpi12 : Cpi10, "master select");
        }
        case 'p':
            if (n < 2) return true;
            proportional_ = (s[1] & 1) != 0;
            point_size_ = 0;
            cancel_hmi();
            return sequence_done("proportional spacing"), true;
        case 'k': {
            // ESC/P2's typefaces 0 to 11; a 9-pin printer's near-letter-quality Roman and Sans
            // Serif.
            if (n < 2) return true;
            const uint8_t face = s[1];
            if (face > 11 || (!p2 && face > 1)) {
                sequence_skipped(face <= 11 ? "typeface: the epson24 profile knows it" : "typeface: no such typeface");
                return true;
            }
            typeface_ = static_cast<Typeface>(face + 1);
            if (!scalable(typeface_) && HalfPoints[point_size_] != 21 && HalfPoints[point_size_] != 42) {
                point_size_ = 0;
            }
            return sequence_done("typeface"), true;
        }
        case 'X': {
            // Pitch m/360 inch (m from 5; 1 proportional spacing; 0 as it is) and the point
            // size in half points (0 as it is).
            if (n < 4) return true;
            if (!p2) return sequence_skipped("pitch and point: the epson24 profile knows it"), true;
            const uint8_t m = s[1];
            const int half_points = s[2] | (s[3] << 8);
            if (m == 1) proportional_ = true;
            else if (m >= 5) {
                proportional_ = false;
                pitch_ = m * Inch360;
            }
            cancel_hmi();
            if (half_points != 0) {
                const auto at = std::find(HalfPoints.begin(), HalfPoints.end(), half_points);
                const bool known = at != HalfPoints.end();
                if (known && (scalable(typeface_) || half_points == 21 || half_points == 42)) {
                    point_size_ = static_cast<uint8_t>(at - HalfPoints.begin());
                } else {
                    warn(sequence_offset_,
                         describe_sequence() + " (pitch and point): " + std::to_string(half_points / 2) +
                             (half_points % 2 ? ".5" : "") + " point is not a size of this typeface; the size is kept");
                }
            }
            return sequence_done("pitch and point"), true;
        }
        case 'c': {
            if (n < 3) return true;
            if (!p2) return sequence_skipped("horizontal motion index: the epson24 profile knows it"), true;
            const int32_t units = s[1] | (s[2] << 8);
            if (units > 0 && units <= 1080) hmi_ = units * Inch360;
            return sequence_done("horizontal motion index"), true;
        }
        default: return false;
    }
}

}  // namespace ks::paper
