/*
 * Runs the character select one frame at a time: the screen is drawn, then the keys are read, so a
 * choice or confirmation shows on the next frame. Once both sides have confirmed, the drawing
 * itself advances ready_timer, which drives the countdown text, the fade and at last select_done.
 * That flag makes select_frame set the next scene and clear the state.
 */
#include "character_select.h"

#include "../app/scene_state.h"
#include "../assets/assets.h"
#include "../input/input.h"
#include "../kit/kit.h"
#include "../roster/roster.h"
#include "../assets/palette.h"

int32_t confirmed_1p;
int32_t confirmed_2p;
int32_t ready_timer;
int32_t select_done;

namespace {

// The countdown text by ready_timer: up to `last` frames, this text.
struct CountdownStep {
    int32_t last;
    const char* text;
};

const CountdownStep countdown[] = {
    {0, nullptr},      {30, "READY"},      {60, "READY."}, {90, "READY.."},
    {120, "READY..."}, {150, "READY...."}, {INT32_MAX, "GO!!"},
};

// The first row whose last is not below the timer wins: 0 gives null and so no text, 30 gives
// READY, 31 gives READY with one dot, and 151 onwards gives GO!!.
const char* countdown_text(int32_t timer) {
    for (const CountdownStep& s : countdown)
        if (timer <= s.last) return s.text;
    return nullptr;
}

int32_t portrait_x(int32_t id) { return 20 + 126 * id; }

// A confirmed side's panel: its victory pose and what it brings to battle.
void draw_panel(const char* side_format, CharacterId id, int32_t figure_x, int32_t text_x) {
    const CharacterProfile& c = roster[id];
    kit_draw_picture(figure_x, 352, assets.img_char_cells[id][4], 1);
    kit_draw_text(text_x, 340, colour_white, side_format, c.name);
    kit_draw_text(text_x, 360, colour_white, "HP %d", c.max_hp);
    kit_draw_text(text_x, 380, colour_white, "特殊能力");
    kit_draw_text(text_x + 20, 400, colour_white, "%s", c.ability_name);
}

void select_frame(int32_t next_scene) {
    draw_character_select();
    update_character_select();
    if (select_done == 1) {
        func_state = next_scene;
        reset_character_select();
    }
}

}  // namespace

void character_select_vs_human() { select_frame(320); }
void character_select_vs_cpu() { select_frame(420); }

void draw_character_select() {
    const int32_t t = ready_timer;
    // Set ahead of the pictures so that the whole screen fades: 250 at 181 down to 5 at 230, where
    // select_done ends the screen before the value reaches 0.
    if (t > 180) kit_set_blend(kit_blend_alpha, 5 * (231 - t));
    if (t == 230) select_done = 1;
    kit_draw_picture(0, 0, assets.img_background4, 0);
    kit_draw_picture_stretched(0, 320, 640, 480, assets.img_window, 0);
    kit_draw_text(10, 10, colour_white, "{キャラクターセレクト}");
    for (int32_t i = 0; i < character_count; ++i) kit_draw_picture(portrait_x(i), 50, assets.img_char_cells[i][0], 1);
    kit_draw_text(10 + 126 * char_1p, 35, colour_red, "1P select");
    kit_draw_text(50 + 126 * char_2p, 141, colour_green, "2P select");
    if (confirmed_1p == 1) draw_panel("1P %s", char_1p, 124, 20);
    if (confirmed_2p == 1) draw_panel("2P %s", char_2p, 420, 540);
    if (confirmed_1p == 1 && confirmed_2p == 1) ++ready_timer;
    if (const char* text = countdown_text(ready_timer)) kit_draw_text(290, 340, colour_white, "%s", text);
    kit_set_blend(kit_blend_none, 0);
}

void update_character_select() {
    if (confirmed_1p == 0 && key_pressed(key_x)) char_1p = (char_1p + 1) % character_count;
    // Adding 4 is one step back when character_count is 5: 0 goes to 4, then 3.
    if (confirmed_2p == 0 && key_pressed(key_n)) char_2p = (char_2p + 4) % character_count;
    if (key_pressed(key_z)) confirmed_1p = 1;
    if (key_pressed(key_m)) confirmed_2p = 1;
}

// char_1p and char_2p are left alone, so the choices outlast this screen.
void reset_character_select() {
    confirmed_1p = 0;
    confirmed_2p = 0;
    ready_timer = 0;
    select_done = 0;
}
