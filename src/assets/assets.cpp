/*
 * Loads pictures and sounds into the handles kept in assets, and steps the background music.
 * Start-up loading simply fills its entries, while mode loading goes through the reload helpers,
 * which release the handles they replace. Scenes write requests into bgm_controller and update_bgm
 * turns them into kit calls, so the tracks must be loaded before a start is requested.
 */
#include "assets.h"

#include "../kit/kit.h"

AssetCatalog assets;
BgmController bgm_controller;

namespace {

const char* const die_files[6] = {
    "../dat/img/daice/1.png", "../dat/img/daice/2.png", "../dat/img/daice/3.png",
    "../dat/img/daice/4.png", "../dat/img/daice/5.png", "../dat/img/daice/6.png",
};

const char* const bgm_files[bgm_tracks] = {
    "../dat/music/LUV_2.ogg",
    "../dat/music/pandora.ogg",
    "../dat/music/タイトル.ogg",
};

// Every sound, effects and music alike, can be heard three times at once.
constexpr int sound_buffers = 3;

// A reload replaces an entry; the handle it held is released once the new
// load is done, so entering a mode again does not cost memory again.
void reload_sound(int32_t& entry, const char* file) {
    const int32_t old = entry;
    entry = kit_load_sound(file, sound_buffers);
    // Entries at 0 or -1 hold nothing to release; the second test keeps the new handle alive if
    // the kit returns the same number.
    if (old > 0 && old != entry) kit_release_sound(old);
}

void reload_picture(int32_t& entry, const char* file) {
    const int32_t old = entry;
    entry = kit_load_picture(file);
    if (old > 0 && old != entry) kit_release_picture(old);
}

// A sheet that fails to load keeps the cells it had, so they stay valid.
void reload_sheet(int32_t (&cells)[cells_per_sheet], const char* file) {
    int fresh[cells_per_sheet];
    if (kit_load_picture_cells(file, cells_per_sheet, 4, 2, 96, 96, fresh) != 0) return;
    for (int k = 0; k < cells_per_sheet; ++k) {
        if (cells[k] > 0) kit_release_picture(cells[k]);
        cells[k] = fresh[k];
    }
}

}  // namespace

void load_startup_assets() {
    assets.img_title_logo = kit_load_picture("../dat/img/board/ハルモア.png");
    assets.img_window = kit_load_picture("../dat/img/board/ウィンドウ.png");
    assets.img_background4 = kit_load_picture("../dat/img/board/背景4.jpg");
    assets.img_background5 = kit_load_picture("../dat/img/board/背景5.jpg");
    // Face v takes file v - 1: face 6 loads die_files[5] into img_die[6].
    for (int v = 1; v <= 6; ++v) assets.img_die[v] = kit_load_picture(die_files[v - 1]);
    for (int t = 0; t < bgm_tracks; ++t) assets.bgm[t] = kit_load_sound(bgm_files[t], sound_buffers);
}

void load_mode_assets() {
    reload_sound(assets.se_dice, "../dat/se/サイコロ.wav");
    reload_sound(assets.se_ability, "../dat/se/ピシャン.wav");
    reload_sound(assets.se_clang, "../dat/se/カキーン.wav");
    reload_sound(assets.se_explosion, "../dat/se/爆発.wav");
    reload_sound(assets.se_flip, "../dat/se/変転.wav");
    reload_sound(assets.se_hit, "../dat/se/命中.wav");
    reload_sound(assets.se_down, "../dat/se/バタッ.wav");
    for (int c = 0; c < character_count; ++c) reload_sheet(assets.img_char_cells[c], roster[c].sprite_sheet_file);
    for (int c = 0; c < character_count; ++c) reload_picture(assets.img_cutin[c], roster[c].cutin_file);
}

void update_bgm() {
    BgmController& b = bgm_controller;
    if (b.bgm_state == bgm_start) {
        const int32_t track = assets.bgm[b.bgm_track];
        kit_set_sound_loop_ms(b.bgm_loop_ms, track);
        kit_play_sound(track, kit_play_loop, 1);
        b.bgm_state = bgm_playing;
    } else if (b.bgm_state == bgm_switch) {
        // Must come before bgm_track is overwritten, or the wrong track would be stopped. The next
        // call starts the new one, unless a scene rewrites the request in between.
        kit_stop_sound(assets.bgm[b.bgm_track]);
        b.bgm_state = bgm_start;
        b.bgm_track = b.bgm_next;
    }
}

// Takes two update_bgm calls, one to stop and one to start; the loop position can change now
// because only a start reads it.
void request_title_music() {
    bgm_controller.bgm_state = bgm_switch;
    bgm_controller.bgm_loop_ms = 0;
    bgm_controller.bgm_next = track_title;
}

// Handles return to 0 without a kit release, and the controller to bgm_idle, which update_bgm
// ignores.
void reset_assets() {
    assets = AssetCatalog{};
    bgm_controller = BgmController{};
}
