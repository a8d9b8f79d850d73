// Running the game on the recording backend from a test.
#pragma once

#include <functional>
#include <vector>

#include "headless.h"

// A fresh kit and a fresh game: every static record at its start-up value.
void fresh_game();

// Runs the game in the desktop's loop for at most `frames` passes (the
// window closes on the next one) and returns what the loop returned.
int run_game(int frames);

// Runs `action` at the start of pass `frame`, before the music step and the
// scene: as if the scene of the pass before had done it.
void on_frame(int frame, std::function<void()> action);

// Called at the start of every pass with that pass's keys, which it may set.
void on_every_frame(std::function<void(int frame, char keys[256])> script);

// func_state as each pass began, index 0 = frame 1. Filled by run_game.
const std::vector<int>& scenes_seen();
