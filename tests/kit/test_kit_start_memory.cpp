// The real kit started with memory running out at each point of its start in
// turn: every allocation the game thread makes there may fail, and each time
// the start gives up with the kit's one line and -1, leaving nothing behind
// that keeps the next start from succeeding. A program of its own, since it
// puts its own operator new in place of the library's.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

// Allocations the game thread may still make before one fails; -1 for no
// limit. Other threads (the sound device's, the music feeder's) never fail.
thread_local long allocations_left = -1;
thread_local long allocations_made = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (allocations_left == 0) throw std::bad_alloc();
    if (allocations_left > 0) --allocations_left;
    ++allocations_made;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(KitStartOutOfMemory, EachFailedAllocationIsOneLineAndMinusOne) {
    // Only the kit's own line may come: no display or sound card is
    // needed, and neither says anything of its own.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    // How many allocations a start makes, once the first start has made
    // what lives as long as the program.
    ASSERT_EQ(kit_init(), 0);
    kit_shutdown();
    allocations_made = 0;
    ASSERT_EQ(kit_init(), 0);
    const long whole = allocations_made;
    kit_shutdown();
    ASSERT_GT(whole, 5);
    // The first allocations one by one, then some eighty spread over the rest.
    std::vector<long> points;
    for (long n = 0; n < whole; n += n < 40 ? 1 : std::max(1L, whole / 80)) points.push_back(n);
    for (long n : points) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(whole) + " fails");
        testing::internal::CaptureStderr();
        allocations_left = n;
        const int started = kit_init();
        allocations_left = -1;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, -1);
        EXPECT_EQ(err, "harmoa: out of memory while starting\n");
        if (started == 0) kit_shutdown();
        // Nothing left behind: the next start, with memory, succeeds.
        ASSERT_EQ(kit_init(), 0);
        kit_shutdown();
    }
}

}  // namespace
