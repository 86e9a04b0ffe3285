#include "editor/extended_glyph.h"

namespace ks {

// Until the code-page conversion of the keyboard layer is in, every extended character shows
// the stand-in.
uint8_t extended_glyph(KeyCode) { return MissingGlyph; }

}  // namespace ks
