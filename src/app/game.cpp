#include "game.h"

#include "../assets/assets.h"
#include "../battle/battle_state.h"
#include "../battle/damage.h"
#include "../input/input.h"
#include "../kit/kit.h"
#include "../menu/character_select.h"
#include "../menu/title_menu.h"
#include "scene_state.h"
#include "scenes.h"

// One pass of the main loop; false when the program should end.
bool game_pass() {
    if (kit_process_messages() != 0) return false;
    if (kit_clear_screen() != 0) return false;
    update_key_state();
    update_pad_state();
    update_bgm();
    const bool loading_scene = func_state == 0;
    run_scene(func_state);
    // The loading scene clears quit_requested itself, so it is not tested there.
    if (!loading_scene && quit_requested == 1) return false;
    if (key_pressed(key_escape)) return false;
    kit_flip();
    return true;
}

int game_start() {
    kit_set_window_title("ハルモア");
    kit_set_window_mode(1);
    if (kit_init() == -1) return -1;
    if (kit_set_draw_target_back() != 0) return -1;
    return 0;
}

void game_end() { kit_shutdown(); }

void reset_game() {
    reset_scene_state();
    reset_input_state();
    reset_assets();
    reset_title_menu();
    reset_character_select();
    reset_battle_state();
    reset_damage_work();
}
