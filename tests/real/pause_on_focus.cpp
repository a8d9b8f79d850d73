// The real game on the real backend (SDL's dummy drivers): while its window
// is unfocused or minimised the game holds still inside its pass, and when
// the window comes back it goes on from the very state it held.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>

#include "app/game.h"
#include "app/scene_state.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/title_menu.h"

namespace {

std::atomic<bool> returned_pushed{false};

struct Comeback {
    Uint8 event;
};

// Runs on SDL's timer thread: the window comes back.
Uint32 push_comeback(Uint32, void* param) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Comeback*>(param)->event;
    e.window.windowID = 1;
    returned_pushed = true;
    SDL_PushEvent(&e);
    return 0;  // once
}

void push_window_event(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = 1;
    SDL_PushEvent(&e);
}

}  // namespace

TEST(RealGame, PausesWhileUnfocusedOrMinimisedAndResumesWhereItWas) {
    ASSERT_EQ(game_start(), 0);
    sdl_set_pacing(false);
    int passes = 0;
    while (func_state != 100 && passes < 100) ASSERT_TRUE(game_pass()) << ++passes;
    sdl_tap_key(SDL_SCANCODE_X);  // the cursor moves to 対人戦モード
    ASSERT_TRUE(game_pass());
    ASSERT_EQ(menu_cursor, 1);

    const struct Case {
        const char* name;
        Uint8 away;
        Comeback back;
    } cases[] = {
        {"unfocused, then focused", SDL_WINDOWEVENT_FOCUS_LOST, {SDL_WINDOWEVENT_FOCUS_GAINED}},
        {"minimised, then restored", SDL_WINDOWEVENT_MINIMIZED, {SDL_WINDOWEVENT_RESTORED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        returned_pushed = false;
        push_window_event(c.away);
        Comeback back = c.back;
        const SDL_TimerID timer = SDL_AddTimer(300, push_comeback, &back);
        ASSERT_NE(timer, 0);
        const Uint64 start = SDL_GetTicks64();
        // The pass that meets the event waits in it until the window is back.
        ASSERT_TRUE(game_pass());
        EXPECT_TRUE(returned_pushed.load()) << "the pass ran on while the window was away";
        EXPECT_GE(SDL_GetTicks64() - start, 250u);
        // Where it was: the title, its cursor on the same entry, still
        // taking keys.
        EXPECT_EQ(func_state, 100);
        EXPECT_EQ(menu_cursor, 1);
        sdl_tap_key(SDL_SCANCODE_X);
        ASSERT_TRUE(game_pass());
        EXPECT_EQ(menu_cursor, 2);
        for (int i = 0; i < 4; ++i) {  // round the five entries, back to 対人戦モード
            ASSERT_TRUE(game_pass());  // released for a pass: the next tap is a new press
            sdl_tap_key(SDL_SCANCODE_X);
            ASSERT_TRUE(game_pass());
        }
        ASSERT_EQ(menu_cursor, 1);
    }
    game_end();
}
