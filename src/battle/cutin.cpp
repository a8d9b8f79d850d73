#include "cutin.h"

#include "../assets/assets.h"
#include "../kit/kit.h"
#include "battle_state.h"

namespace {

constexpr int32_t band_top = 140, band_bottom = 299, screen_w = 640, edge_step = 80;

// Opaque to t = 89, then 975 - 8t: 255 at 90, 15 at 120, below 0 (clamped
// by the kit) from 122 on.
void fade_for(int32_t t) {
    if (t >= 90) kit_set_blend(kit_blend_alpha, 975 - 8 * t);
}

}  // namespace

void cutin_reset() {
    battle.cutin_x_1p = 0;
    battle.cutin_x_2p = screen_w;
    battle.cutin_timer = 0;
}

// The edge moves before the draw, so the first frame already shows a strip
// 80 pixels wide; the portrait is squeezed into the rectangle, not moved.
// 1P's edge runs from the left side rightwards, 2P's from the right leftwards.
void cutin_frame(Side user, CharacterId character) {
    const int32_t t = ++battle.cutin_timer;
    int32_t& edge = side_state(user).cutin_x;
    if (user == side_1p && edge < screen_w) edge += edge_step;
    if (user == side_2p && edge > 0) edge -= edge_step;
    fade_for(t);
    const int32_t left = user == side_1p ? 0 : edge, right = user == side_1p ? edge : screen_w;
    kit_draw_picture_stretched(left, band_top, right, band_bottom, assets.img_cutin[character], 1);
    kit_set_blend(kit_blend_none, 0);
}
