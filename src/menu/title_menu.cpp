/*
 * Runs the title menu from a fixed table of rows, whose order is the order of the cursor.
 * init_title_menu must come before title_screen, as it fills menu_items and the text colours that
 * the drawing reads; each frame then moves the cursor, draws the rows and checks for confirmation.
 */
#include "title_menu.h"

#include <cstdio>

#include "../app/scene_state.h"
#include "../assets/assets.h"
#include "../assets/palette.h"
#include "../input/input.h"
#include "../kit/kit.h"

MenuItem menu_items[menu_entries];
int32_t menu_cursor;

namespace {

struct MenuEntry {
    int32_t y;
    const char* label;
    int32_t scene;  // started when the entry is confirmed
};

const MenuEntry menu_table[menu_entries] = {
    {150, "アーケードモード", 200}, {200, "対人戦モード", 300}, {250, "対ＣＰＵモード", 400},
    {300, "ヘルプ", 500},           {350, "ゲーム終了", 600},
};

constexpr int32_t x_marked = 20, x_unmarked = 40;

}  // namespace

void init_title_menu() {
    for (int32_t i = 0; i < menu_entries; ++i) {
        menu_items[i].x = i == 0 ? x_marked : x_unmarked;
        menu_items[i].y = menu_table[i].y;
        std::snprintf(menu_items[i].label, sizeof menu_items[i].label, "%s", menu_table[i].label);
    }
    menu_cursor = 0;
    colour_white = kit_colour(255, 255, 255);
    colour_red = kit_colour(204, 0, 0);
    colour_green = kit_colour(51, 204, 0);
}

void move_menu_cursor() {
    if (!key_pressed(key_x)) return;
    // Wraps from the last row to the first, 4 to 0.
    menu_cursor = (menu_cursor + 1) % menu_entries;
    for (int32_t i = 0; i < menu_entries; ++i) menu_items[i].x = i == menu_cursor ? x_marked : x_unmarked;
}

void draw_menu_items() {
    for (const MenuItem& item : menu_items) kit_draw_text(item.x, item.y, colour_white, "%s", item.label);
}

// Runs after the cursor has moved, so a confirmation in the same frame starts the row just marked:
// cursor 2 gives 400.
void confirm_menu() {
    if (CheckStatePad(pad_config.slot_confirm) == 1) func_state = menu_table[menu_cursor].scene;
}

void title_screen() {
    kit_draw_picture(0, 0, assets.img_background4, 0);
    kit_draw_picture(0, 0, assets.img_title_logo, 1);
    kit_draw_text(360, 110, colour_white, "製作　ーOBU　ーNIMBRO");
    move_menu_cursor();
    draw_menu_items();
    confirm_menu();
}

// Clears the colours too, so init_title_menu has to run again before the menu is drawn.
void reset_title_menu() {
    for (MenuItem& item : menu_items) item = MenuItem{};
    menu_cursor = 0;
    colour_white = colour_red = colour_green = 0;
}
