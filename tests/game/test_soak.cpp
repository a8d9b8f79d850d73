// Random keys through the main loop, with the game's invariants checked on
// every frame. CI runs 100,000 frames; HARMOA_SOAK_FRAMES asks for more.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "app/scene_state.h"
#include "assets/assets.h"
#include "battle/battle_state.h"
#include "battle/driver.h"
#include "input/input.h"
#include "kit/common/kit_common.h"
#include "menu/title_menu.h"
#include "support/game_run.h"

namespace {

// The four sets list the values a pass may leave behind. A new scene, phase or step has to be
// added here as well, or the soak reports it as a violation.
const std::set<int> scenes = {0,   50,  100, 200, 210, 220, 230, 240, 250, 260, 270, 300,
                              310, 320, 330, 340, 400, 410, 420, 430, 440, 500, 600};
const std::set<int> phases = {0, 5, 10, 15, 20, 30, 40, 50, 60};
const std::set<int> contest_steps = {0, 1, 2, 3, 4, 10};
const std::set<int> damage_steps = {0, 1, 2};

// Width in pixels: ASCII and the half-width katakana U+FF61 to U+FF9F take 8, everything else 16.
// "→(3,3)" is 16 + 5 * 8 = 56.
int text_width(const std::string& utf8) {
    int w = 0;
    for (char32_t cp : kit::utf8_to_codepoints(utf8)) w += (cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 8 : 16;
    return w;
}

bool face_ok(int v) { return v >= 1 && v <= 6; }

// Holds the state as the previous check left it, so that each check can compare what one pass
// started from with what it ended on.
struct Watch {
    int hp_1p = 0, hp_2p = 0;
    int phase = 0, damage_step = 0, scene = 0;
    int violations = 0;
    std::string first;
    std::set<int> scenes_visited;
    int knockouts = 0;

    void fail(int frame, const std::string& what) {
        // Every violation is counted but only the first is described, because the later ones may
        // just follow from it.
        if (violations++ == 0) first = "frame " + std::to_string(frame) + ": " + what;
    }

    // The state the last pass left, and what it drew.
    void check(int frame) {
        if (!scenes.count(func_state)) fail(frame, "func_state " + std::to_string(func_state));
        if (!phases.count(battle.battle_phase)) fail(frame, "battle_phase " + std::to_string(battle.battle_phase));
        for (int s : {battle.initiative_step, battle.hit_step_1p, battle.hit_step_2p})
            if (!contest_steps.count(s)) fail(frame, "contest step " + std::to_string(s));
        if (!damage_steps.count(battle.damage_step)) fail(frame, "damage step " + std::to_string(battle.damage_step));
        // Hit points move only in the damage result, or at a battle's set-up
        // (which the arcade's first scene runs in its own pass).
        const bool setup = phase == phase_setup || scene == 210;
        // phase and damage_step still hold the values from before this pass, so a change is
        // allowed when the pass began in the damage phase at step 2, wherever it ended.
        if ((battle.hp_1p != hp_1p || battle.hp_2p != hp_2p) && !setup && !(phase == phase_damage && damage_step == 2))
            fail(frame, "hit points changed in phase " + std::to_string(phase));
        const bool contest = battle.battle_phase == phase_initiative || battle.battle_phase == phase_hit;
        // Dice are looked at only once their side has rolled in the current contest; before that
        // their values are not held to 1..6.
        if (contest && battle.rolled_1p && !(face_ok(battle.dice_1p.first) && face_ok(battle.dice_1p.second)))
            fail(frame, "1P's dice out of range");
        if (contest && battle.rolled_2p && !(face_ok(battle.dice_2p.first) && face_ok(battle.dice_2p.second)))
            fail(frame, "2P's dice out of range");
        // A line of text is 16 high and must lie wholly on the 640 by 480 screen: y may be 464 at
        // most, and a text 56 wide may start no further right than 584.
        for (const headless::Op& op : headless::frame(frame).ops) {
            if (op.kind == headless::OpKind::text &&
                (op.x < 0 || op.y < 0 || op.y + 16 > 480 || op.x + text_width(op.text) > 640))
                fail(frame, "text off screen: " + op.text);
            // A die is recognised by its place and width alone, then its handle must be one of
            // faces 1 to 6; entry 0 does not count as a face.
            if (op.kind == headless::OpKind::picture && op.y == 140 && op.x2 - op.x == 128) {
                bool die = false;
                for (int v = 1; v <= 6; ++v) die |= op.handle == assets.img_die[v];
                if (!die) fail(frame, "a die drawn with no face");
            }
        }
        scenes_visited.insert(func_state);
        // Only the step into the victory phase counts, so a victory lasting many frames is one
        // knockout.
        if (battle.battle_phase == phase_victory && phase != phase_victory) ++knockouts;
        // Saved last, since the checks above need the old values.
        hp_1p = battle.hp_1p;
        hp_2p = battle.hp_2p;
        phase = battle.battle_phase;
        damage_step = battle.damage_step;
        scene = func_state;
    }
};

}  // namespace

TEST(Soak, RandomKeysKeepEveryInvariant) {
    const char* env = std::getenv("HARMOA_SOAK_FRAMES");
    const int frames = env ? std::atoi(env) : 100000;
    fresh_game();
    // The watch looks back a single frame, so a long run needs only a short history.
    headless::set_history_limit(4);
    auto watch = std::make_shared<Watch>();
    // The fixed seed repeats the same keys on each run of a build, so a reported frame can be
    // reached again. The hook and its copies share one generator.
    auto rng = std::make_shared<std::mt19937>(20261217);
    on_every_frame([watch, rng](int frame, char keys[256]) {
        // Keys are asked for before the pass runs, so the globals still show what the previous
        // frame left; frame 1 has nothing before it.
        if (frame > 1) watch->check(frame - 1);
        std::uniform_int_distribution<int> d(0, 99);
        for (int k : {key_z, key_x, key_m, key_n, key_up, key_down})
            if (d(*rng) < 30) keys[k] = 1;
        // Never confirm ゲーム終了: the soak is about playing, not quitting.
        if (func_state == 100 && (menu_cursor == 4 || (menu_cursor == 3 && keys[key_x]))) keys[key_z] = 0;
    });
    EXPECT_EQ(run_game(frames), 0);
    // One more than asked for: the last frame is the window closing.
    EXPECT_EQ(headless::current_frame(), frames + 1);
    EXPECT_EQ(watch->violations, 0) << watch->first;
    // Random keys reach every mode's battles and finish some of them.
    for (int s : {220, 340, 440, 500}) EXPECT_TRUE(watch->scenes_visited.count(s)) << s;
    EXPECT_GT(watch->knockouts, 10);
    std::printf("soak: %d frames, %d knockouts, %zu scenes seen\n", frames, watch->knockouts,
                watch->scenes_visited.size());
}
