/*
 * Clamps each part before shifting, so a green of 300 becomes 255 and never spills into red.
 */
#include "colour.h"

namespace kit {

uint32_t pack_colour(int r, int g, int b) {
    return (static_cast<uint32_t>(clamp_byte(r)) << 16) | (static_cast<uint32_t>(clamp_byte(g)) << 8) |
           static_cast<uint32_t>(clamp_byte(b));
}

}  // namespace kit
