// The title menu. It sets the text colours (see palette.h) when it starts.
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

void init_title_menu();
void move_menu_cursor();
void draw_menu_items();
void confirm_menu();

// Scene handler.
void title_screen();

void reset_title_menu();
