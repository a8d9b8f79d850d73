// Scene handlers short enough to live beside the dispatch, and the dispatch
// itself. A new scene is one row of scene_table.
#include "scenes.h"

#include "../assets/assets.h"
#include "../battle/battle_state.h"
#include "../battle/driver.h"
#include "../input/input.h"
#include "../kit/kit.h"
#include "../menu/character_select.h"
#include "../menu/help_and_ending.h"
#include "../menu/title_menu.h"
#include "scene_state.h"

namespace {

void scene_loading() {
    kit_draw_text(10, 10, kit_colour(255, 255, 255), "-Now Loading-");
    quit_requested = 0;
    fill_pad_config();
    func_state = 50;
}

void scene_startup() {
    init_title_menu();
    load_startup_assets();
    bgm_controller.bgm_state = bgm_start;
    bgm_controller.bgm_loop_ms = 0;
    bgm_controller.bgm_track = track_title;
    func_state = 100;
}

void scene_arcade_entry() {
    load_mode_assets();
    bgm_controller.bgm_state = bgm_switch;
    func_state = 210;
}

// Poses and phase are all the loop resets before a battle; the driver's
// first phase sets up the rest.
void reset_for_battle() {
    battle.pose_1p = battle.pose_2p = pose_stance;
    battle.battle_phase = phase_setup;
}

// Written after this frame's music step carried out the stop, so the start
// request replaces the switch to bgm_next.
void scene_arcade_setup() {
    arcade_mode = 1;
    bgm_controller.bgm_state = bgm_start;
    bgm_controller.bgm_track = track_arcade;
    bgm_controller.bgm_loop_ms = 38074;
    reset_for_battle();
    func_state = 220;
    run_scene(220);
}

// The arcade ladder: 1P is always character 0 against opponents 1 to 4.
template <CharacterId opponent>
void scene_arcade_battle() {
    battle_frame_vs_cpu(0, opponent);
}

// Scenes 300 and 400: the select's background shows while the mode loads.
void scene_versus_entry(int32_t next) {
    kit_draw_picture(0, 0, assets.img_background4, 0);
    load_mode_assets();
    func_state = next;
}

void scene_versus_music(int32_t next) {
    bgm_controller.bgm_state = bgm_switch;
    bgm_controller.bgm_next = track_versus;
    bgm_controller.bgm_loop_ms = 3635;
    func_state = next;
}

void scene_versus_setup(int32_t next) {
    arcade_mode = 0;
    reset_for_battle();
    func_state = next;
}

void scene_quit() {
    quit_requested = 1;
    kit_shutdown();
}

struct SceneEntry {
    int32_t scene;
    void (*run)();
};

const SceneEntry scene_table[] = {
    {0, scene_loading},
    {50, scene_startup},
    {100, title_screen},
    {200, scene_arcade_entry},
    {210, scene_arcade_setup},
    {220, scene_arcade_battle<1>},
    {230, scene_arcade_battle<2>},
    {240, scene_arcade_battle<3>},
    {250, scene_arcade_battle<4>},
    {260, congratulations_first},
    {270, congratulations_second},
    {300, [] { scene_versus_entry(310); }},
    {310, character_select_vs_human},
    {320, [] { scene_versus_music(330); }},
    {330, [] { scene_versus_setup(340); }},
    {340, battle_frame_vs_human},
    {400, [] { scene_versus_entry(410); }},
    {410, character_select_vs_cpu},
    {420, [] { scene_versus_music(430); }},
    {430, [] { scene_versus_setup(440); }},
    {440, [] { battle_frame_vs_cpu(char_1p, char_2p); }},
    {500, help_notice},
    {600, scene_quit},
};

const SceneEntry* find_scene(int32_t scene) {
    for (const SceneEntry& e : scene_table)
        if (e.scene == scene) return &e;
    return nullptr;
}

}  // namespace


void run_scene(int32_t scene) {
    if (const SceneEntry* e = find_scene(scene))
        e->run();
    else
        kit_debug_print("不明なfunc_state\n");
}
