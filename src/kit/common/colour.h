// Colours as kit_colour makes them and the drawing calls take them: 0xRRGGBB
// in one integer, each part held to 0..255.
#pragma once

#include <cstdint>

namespace kit {

uint32_t pack_colour(int r, int g, int b);
inline int colour_r(uint32_t c) { return (c >> 16) & 0xFF; }
inline int colour_g(uint32_t c) { return (c >> 8) & 0xFF; }
inline int colour_b(uint32_t c) { return c & 0xFF; }
inline int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace kit
