// Scene handlers short enough to live beside the dispatch, and the dispatch
// itself. A new scene is one row of scene_table.
#include "scenes.h"

#include "../input/input.h"
#include "../kit/kit.h"
#include "scene_state.h"

namespace {

void scene_loading() {
    kit_draw_text(10, 10, kit_colour(255, 255, 255), "-Now Loading-");
    quit_requested = 0;
    fill_pad_config();
    func_state = 50;
}

void scene_startup() {
    func_state = 100;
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
    {600, scene_quit},
};

const SceneEntry* find_scene(int32_t scene) {
    for (const SceneEntry& e : scene_table)
        if (e.scene == scene) return &e;
    return nullptr;
}

}  // namespace

bool scene_has_handler(int32_t scene) { return find_scene(scene) != nullptr; }

void run_scene(int32_t scene) {
    if (const SceneEntry* e = find_scene(scene))
        e->run();
    else
        kit_debug_print("不明なfunc_state\n");
}
