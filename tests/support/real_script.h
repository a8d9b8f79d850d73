// A script played on the real backend: its keys go in as SDL key events
// before the pass that reads them, its dice are queued in the kit.
#pragma once

#include "kit/common/script.h"

// Queues every die of the script.
void queue_script_dice(const Script& s);
// Taps the keys the script holds down on `frame` (before that pass).
void tap_script_keys(const Script& s, int frame);
