#include "autopilot.h"

#include <memory>

#include "app/scene_state.h"
#include "battle/contest.h"
#include "battle/driver.h"
#include "game_run.h"
#include "headless.h"
#include "kit/common/dice.h"
#include "input/input.h"
#include "menu/character_select.h"
#include "menu/title_menu.h"
#include "roller.h"

namespace {

struct Flight {
    int visits = 0;
    int last_scene = -1;
    int title_waited = 0;     // frames waited on the current visit to the title
    int result_waited = 0;    // odd frames waited in the current result step
    int victory_waited = 0;   // frames the current victory line has shown
    int contests_fired = 0;   // contests in which an ability was fired
    bool fired = false;       // in the current result step
};

const Autopilot::Match* match_of(const Autopilot& p, const Flight& f) {
    const int i = f.visits - 1;
    return i >= 0 && static_cast<size_t>(i) < p.matches.size() ? &p.matches[static_cast<size_t>(i)] : nullptr;
}

// The step of the contest the battle is in, or -1.
int contest_step() {
    if (battle.battle_phase == phase_initiative) return battle.initiative_step;
    if (battle.battle_phase == phase_hit) return battle.attacker_is_2p ? battle.hit_step_2p : battle.hit_step_1p;
    return -1;
}

// The check whose contest the battle is in.
BattleCheck contest_check() { return battle.battle_phase == phase_initiative ? check_initiative : check_hit; }

// The title: move to the entry wanted, then confirm it.
void title_keys(const Autopilot& p, const Flight& f, char keys[256]) {
    int entry = p.title_entry;
    if (!p.matches.empty()) entry = match_of(p, f) ? p.match_entry : p.final_entry;
    if (entry < 0) return;
    keys[menu_cursor == entry ? key_z : key_x] = 1;
}

void select_keys(const Autopilot& p, const Flight& f, char keys[256]) {
    const Autopilot::Match* m = match_of(p, f);
    if (!m) {
        keys[key_z] = keys[key_m] = 1;
        return;
    }
    keys[char_1p == m->c1 ? key_z : key_x] = 1;
    keys[char_2p == m->c2 ? key_m : key_n] = 1;
}

// True when the frame's keys were chosen here.
bool ability_keys(const Autopilot& p, Flight& f, char keys[256]) {
    if (contest_step() != contest_result) {
        f.fired = false;
        f.result_waited = 0;
        return false;
    }
    if (f.fired) return false;
    if (++f.result_waited < p.result_wait) return true;  // nothing pressed while it waits
    f.fired = true;
    if (!p.fire_abilities) return false;
    // By turns, 2P first; a side whose ability does not act here leaves the
    // turn to the other.
    const Side first = f.contests_fired % 2 == 0 ? side_2p : side_1p;
    for (Side user : {first, other_side(first)}) {
        const CharacterId c = user == side_1p ? char_1p : char_2p;
        if (ability_rule(c).fires[contest_check()] != fires_after_roll) continue;
        ++f.contests_fired;
        keys[user == side_1p ? key_x : key_n] = 1;
        return true;
    }
    return false;
}

}  // namespace

void fly(const Autopilot& pilot) {
    auto flight = std::make_shared<Flight>();
    if (pilot.dice_seed != 0) {
        auto random = std::make_shared<kit::Random>();
        random->seed(pilot.dice_seed);
        headless::set_random_source([random](int n) { return random->next(n); });
    } else {
        headless::set_random_source([pilot, flight](int) {
            const Autopilot::Match* m = match_of(pilot, *flight);
            const Side favoured = m ? m->favoured : pilot.favoured;
            return side_rolling() == favoured ? 5 : 2;
        });
    }
    on_every_frame([pilot, flight](int frame, char keys[256]) {
        Flight& f = *flight;
        if (func_state == 100 && f.last_scene != 100) {
            ++f.visits;
            f.title_waited = 0;
        }
        f.last_scene = func_state;
        if (frame < pilot.quiet_frames) return;
        const int visits_allowed = pilot.matches.empty() ? pilot.title_visits
                                                         : static_cast<int>(pilot.matches.size()) + 1;
        if (f.visits > visits_allowed || (pilot.matches.empty() && f.visits >= pilot.title_visits)) return;
        if (func_state == 100) {
            if (f.title_waited < pilot.title_wait) {
                ++f.title_waited;
                return;
            }
            if (frame % 2 == 1) title_keys(pilot, f, keys);
            return;
        }
        if (frame % 2 == 0) return;
        if (func_state == 310 || func_state == 410) {
            if (pilot.matches.empty()) {
                keys[key_z] = 1;
                keys[key_m] = 1;
            } else {
                select_keys(pilot, f, keys);
            }
            return;
        }
        if (ability_keys(pilot, f, keys)) return;
        if (battle.battle_phase != phase_victory) f.victory_waited = 0;
        if (battle.battle_phase == phase_victory && battle.fade_started == 0 && f.victory_waited < pilot.victory_wait) {
            f.victory_waited += 2;  // counted on the frames that could press
            return;
        }
        keys[key_z] = 1;
        if (pilot.press_m) keys[key_m] = 1;
    });
}
