// Runs battle pieces frame by frame on the recording backend, with the
// game's assets loaded from a small data folder of our own.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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
