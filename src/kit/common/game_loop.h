// The game as each platform's entry runs it. The game offers three steps
// (src/app/game.h); the entry, which lives in the kit beside its backend,
// decides how they are driven.
#pragma once

namespace kit {

struct GameSteps {
    int (*start)();   // 0, or -1 when the kit cannot start
    bool (*pass)();   // one frame; false once the program should end
    void (*end)();
};

// The loop of a platform that may wait inside a pass (the desktop, where the
// kit paces each flip; the recording backend of the tests): passes until one
// says to stop, then the end. 0 after that, -1 when the start failed (a kit
// that could not start is not shut down).
int run_game_loop(const GameSteps& game);

}  // namespace kit
