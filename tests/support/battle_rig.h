// Runs battle pieces frame by frame on the recording backend, with the
// game's assets loaded from a small data folder of our own.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "battle/contest.h"
#include "headless.h"
#include "support/data_fixture.h"

class BattleRig {
public:
    BattleRig();
    // One frame: the keys go down on it (and up on the next), then `body` runs.
    const headless::Frame& frame(std::initializer_list<int> keys_down, const std::function<void()>& body);
    // Frames without keys until `until` holds after one (at most `limit`).
    int run_until(const std::function<void()>& body, const std::function<bool()>& until, int limit = 2000);
    const headless::Frame& last() const { return headless::last_frame(); }

private:
    std::unique_ptr<DataFixture> data_;
};

// The texts of a frame at a position, for compact expectations.
std::string text_at(const headless::Frame& f, int x, int y);
bool played(const headless::Frame& f, int sound_handle);

// What became of a side's try at its ability in a contest.
struct AbilityTry {
    AbilityMoment fired;  // fires_instead_of_roll, fires_after_roll or fires_never
    int32_t step;         // the contest's step after the key that fired it, or after the ability key
};

// A contest from its reset frame (the step field set to 0 here), with
// `user` trying its ability: its roll key, then, if the check went on to
// roll, the other side's roll key and, once the result shows, its ability
// key. Both sides must be human.
AbilityTry try_ability(BattleRig& rig, const std::function<void()>& check, int32_t& step, Side user);

// A contest against the computer from its reset frame, 1P rolling at once
// and neither side's plain total changed by an ability: the computer's frame
// count in the result step on which it fired its ability, or 0 when it had
// not fired by its acknowledgement on the 60th.
int computer_fires_on(BattleRig& rig, const std::function<void()>& check, int32_t& step, int total_1p, int total_2p);
