#include "board.h"

#include "../assets/assets.h"
#include "../kit/kit.h"
#include "../assets/palette.h"
#include "battle_state.h"

namespace {

// A face outside 1..6 (a check that cleared its dice) has no picture.
int32_t die_picture(int32_t face) { return face >= 1 && face <= 6 ? assets.img_die[face] : -1; }

}  // namespace

void draw_board(CharacterId character_1p, CharacterId character_2p) {
    if (battle.fade_started == 1) kit_set_blend(kit_blend_alpha, 255 - battle.fade_level);
    kit_draw_picture_stretched(0, 0, 640, 480, assets.img_background5, 0);
    kit_draw_picture_stretched(10, 308, 630, 472, assets.img_window, 1);
    // 1P stands on the left facing right: the stored figure faces left.
    kit_draw_picture_mirrored(90, 26, assets.img_char_cells[character_1p][battle.pose_1p], 1);
    kit_draw_picture(454, 26, assets.img_char_cells[character_2p][battle.pose_2p], 1);
    kit_draw_text(90, 13, colour_white, "HP %d/%d", battle.hp_1p, battle.hp_max_1p);
    kit_draw_text(454, 13, colour_white, "HP %d/%d", battle.hp_2p, battle.hp_max_2p);
    kit_set_blend(kit_blend_none, 0);
}

// Each side's first die is the outer one; 1P's are mirror images of 2P's.
struct DiceSpot {
    int32_t outer_x, inner_x;
    bool mirrored;
};

const DiceSpot dice_spots[2] = {{10, 154, true}, {470, 326, false}};

void draw_dice(Side s) {
    const DicePair& d = side_state(s).dice;
    const DiceSpot& at = dice_spots[s];
    auto draw = at.mirrored ? kit_draw_picture_mirrored : kit_draw_picture;
    draw(at.outer_x, 140, die_picture(d.first), 1);
    draw(at.inner_x, 140, die_picture(d.second), 1);
}
