/*
 * Drives pieces of the battle one frame at a time and reads back what each frame drew and played.
 * Every step goes through BattleRig::frame, which presses keys, polls input and then runs the
 * caller's body. The contest helpers build on it: they queue the dice, reset the step and take the
 * ability sound as the sign that an ability fired.
 */
#include "battle_rig.h"

#include "app/game.h"
#include "assets/assets.h"
#include "battle/side.h"
#include "input/input.h"
#include "kit/kit.h"
#include "menu/title_menu.h"

// The data folder is made in the initialiser list because the loads below need its files.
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
    // Keys are booked for the coming frame before input is polled, so body already sees them.
    for (int k : keys_down) headless::hold_key(k, next, 1);
    kit_process_messages();
    update_key_state();
    update_pad_state();
    body();
    return headless::last_frame();
}

int BattleRig::run_until(const std::function<void()>& body, const std::function<bool()>& until, int limit) {
    // The condition is tested after each frame, so at least one runs; -1 means the limit was
    // reached.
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

AbilityTry try_ability(BattleRig& rig, const std::function<void()>& check, int32_t& step, Side user) {
    step = contest_reset;
    headless::push_dice({3, 4, 2, 2});
    rig.frame({}, check);
    // The ability sound on the roll key itself means that the ability took the place of the roll.
    if (played(rig.frame({confirm_key(user)}, check), assets.se_ability)) return {fires_instead_of_roll, step};
    rig.frame({confirm_key(other_side(user))}, check);
    const bool fired = played(rig.frame({ability_key(user)}, check), assets.se_ability);
    return {fired ? fires_after_roll : fires_never, step};
}

int computer_fires_on(BattleRig& rig, const std::function<void()>& check, int32_t& step, int total_1p, int total_2p) {
    step = contest_reset;
    // Each total is split over two dice, 7 into 3 and 4, so totals from 2 to 12 give valid faces.
    headless::push_dice({total_1p / 2, total_1p - total_1p / 2, total_2p / 2, total_2p - total_2p / 2});
    rig.frame({}, check);
    rig.frame({key_z}, check);
    rig.run_until(check, [&] { return step == contest_result; });
    for (int i = 0; i < computer_tick; ++i)
        if (played(rig.frame({}, check), assets.se_ability)) return battle.cpu_timer;
    return 0;
}
