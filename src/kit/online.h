// What online play asks of the kit beyond the game's own calls: lines of
// its own over the picture, a wait inside a pass that keeps the window
// answering, and a window that does not hold the game when it loses focus.
// None of it reaches the game's records or the frame's digest.
#pragma once

#include <string>
#include <vector>

// Lines (UTF-8) shown over the middle of the picture from the next flip
// on, on a dark band, until they are replaced; none takes them away.
void kit_set_overlay(const std::vector<std::string>& lines);

// For a pass that must wait (for the peer's keys): takes the window's
// messages for up to `ms` (keys pressed meanwhile reach the next read) and
// shows the last picture again with the overlay. -1 once the window was
// closed, else 0.
int kit_wait_within_pass(int ms);

// Whether losing focus holds the game (it does by default). Online, a held
// game would hold the peer too: it plays on, its keys read as released.
void kit_set_hold_while_inactive(bool hold);

// A folder of this user's where online play may keep its session records
// (with its separator at the end), made if need be; empty when there is none.
std::string kit_user_folder();

// Whether the window was closed (the game did not end by itself): its last
// pass stopped part way.
bool kit_window_closed();

// Typing, for the online lobby: while on, what the player types (UTF-8, as
// the system's keyboard layout and input method make it) is kept until
// taken; keys still read as keys.
void kit_set_typing(bool on);
std::string kit_take_typed();
// The system clipboard's text (UTF-8), empty when it holds none.
std::string kit_clipboard_text();
