#include "battle_rig.h"

#include "app/game.h"
#include "assets/assets.h"
#include "input/input.h"
#include "kit/kit.h"
#include "menu/title_menu.h"

BattleRig::BattleRig() : data_(std::make_unique<DataFixture>()) {
    headless::reset();
    headless::seed_random(99);
    reset_game();
    init_title_menu();
    load_startup_assets();
    load_mode_assets();
}

const headless::Frame& BattleRig::frame(std::initializer_list<int> keys_down, const std::function<void()>& body) {
    const int next = headless::current_frame() + 1;
    for (int k : keys_down) headless::hold_key(k, next, 1);
    kit_process_messages();
    update_key_state();
    update_pad_state();
    body();
    return headless::last_frame();
}

int BattleRig::run_until(const std::function<void()>& body, const std::function<bool()>& until, int limit) {
    for (int n = 1; n <= limit; ++n) {
        frame({}, body);
        if (until()) return n;
    }
    return -1;
}

std::string text_at(const headless::Frame& f, int x, int y) {
    std::string out;
    for (const headless::Op& op : f.ops)
        if (op.kind == headless::OpKind::text && op.x == x && op.y == y) out += (out.empty() ? "" : "|") + op.text;
    return out;
}

bool played(const headless::Frame& f, int sound_handle) {
    for (int h : f.sounds_played())
        if (h == sound_handle) return true;
    return false;
}
