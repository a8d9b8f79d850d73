// Every picture and sound of the game, by kit handle, and the background
// music controller that scenes steer by writing its request fields.
#pragma once

#include <cstdint>

#include "../roster/roster.h"

enum : int32_t { cells_per_sheet = 8, bgm_tracks = 3 };

// Handles: 0 before loading, -1 when a load failed.
struct AssetCatalog {
    // Start-up set, loaded once.
    int32_t img_title_logo;
    int32_t img_window;
    int32_t img_background4;
    int32_t img_background5;
    int32_t img_die[7];  // a face value 1..6 indexes its picture directly; entry 0 is unused
    int32_t bgm[bgm_tracks];
    // Mode set, loaded on every entry into a mode.
    int32_t se_dice;
    int32_t se_ability;
    int32_t se_clang;
    int32_t se_explosion;
    int32_t se_flip;
    int32_t se_hit;
    int32_t se_down;
    int32_t img_char_cells[character_count][cells_per_sheet];
    int32_t img_cutin[character_count];
};

// Tracks of `bgm`.
enum : int32_t { track_arcade = 0, track_versus = 1, track_title = 2 };

enum : int32_t { bgm_idle = 0, bgm_start = 1, bgm_playing = 2, bgm_switch = 3 };

struct BgmController {
    int32_t bgm_state;    // bgm_idle, bgm_start, bgm_playing or bgm_switch
    int32_t bgm_track;    // track playing or about to start
    int32_t bgm_loop_ms;  // loop-back position given to a track when it starts
    int32_t bgm_next;     // track a switch goes on to
};

extern AssetCatalog assets;
extern BgmController bgm_controller;

void load_startup_assets();
void load_mode_assets();
// One step of the music controller, every frame before the scene runs.
void update_bgm();
// Stop what plays and go back to the title track from its beginning.
void request_title_music();

void reset_assets();
