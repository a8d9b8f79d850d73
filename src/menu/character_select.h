// Both sides choose a character on one screen: 1P with X and Z, 2P with N
// and M (also for the computer's side). A READY countdown and a fade lead
// into the battle.
#pragma once

#include <cstdint>

extern int32_t confirmed_1p;
extern int32_t confirmed_2p;
extern int32_t ready_timer;
extern int32_t select_done;

// Scene handlers: one frame of the select, handing over to 320 or 420.
void character_select_vs_human();
void character_select_vs_cpu();

void draw_character_select();
void update_character_select();

void reset_character_select();
