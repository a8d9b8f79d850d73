// The title menu, the text colours every screen uses, and the small screens
// reached from the menu or the arcade that are not battles.
#pragma once

#include <cstdint>

enum : int32_t { menu_entries = 5, menu_label_size = 128 };

struct MenuItem {
    int32_t x;  // 20 under the cursor, 40 otherwise
    int32_t y;
    char label[menu_label_size];
};

extern MenuItem menu_items[menu_entries];
extern int32_t menu_cursor;

extern uint32_t colour_white;
extern uint32_t colour_red;
extern uint32_t colour_green;

void init_title_menu();
void move_menu_cursor();
void draw_menu_items();
void confirm_menu();

// Scene handlers.
void title_screen();
void help_notice();
void congratulations_first();
void congratulations_second();

void reset_title_menu();
