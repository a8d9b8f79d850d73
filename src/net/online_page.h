// The page's game online (main_web.cpp drives it from the browser's
// animation frames): the start through the relay, a screen an animation
// frame, then the session in the kit's seam, each pass run only once both
// players' keys for it are in. Nothing here waits: a page may not.
// This header includes nothing, so the page's entry, which is compiled
// beside the game's CP932 copy of the sources, sees one kit only.
#pragma once

namespace net {
namespace page {

// --relay URL [CODE] (and --keys FILE, a script of this side's keys for the
// page's tests), as the page's panel passes them. False when they are not
// those.
bool parse(int argc, char** argv);
// Whether the page plays online.
bool wanted();
// The kit and the game have started: the start through the relay begins.
void begin();
// One animation frame before the game's passes may run (the start's screen,
// then the maker's short wait for its guest's welcome to land). False while
// they may not, and when the game ends there (Escape, a failed start):
// ended() says which.
bool ready_to_play();
bool ended();
// Before a pass: whether it can run now. While not, the last picture shows
// with the waiting line after a while.
bool next_pass_ready();
// After a pass: the record is kept at once where the two games parted.
void after_pass();
// The tab was hidden or shown: the peer is told.
void hidden(bool hidden);
// The game ended: the peer is told, the record written.
void end();

// For the page's tests: the game's frames run online (-1 before), and
// whether the two still play together.
int frames();
bool together();

}  // namespace page
}  // namespace net
