// Sounds: handles only, for now; playback is silent.
#include <SDL.h>

#include <cstdio>
#include <set>

#include "../common/kit_common.h"
#include "../kit.h"

namespace {

std::set<int>& sounds() {
    static std::set<int> s;
    return s;
}
int next_sound = 1;

}  // namespace

int kit_load_sound(const char* path, int buffers) {
    std::string file = kit::cp932_to_utf8(path);
    SDL_RWops* f = SDL_RWFromFile(file.c_str(), "rb");
    if (!f || buffers <= 0) {
        if (f) SDL_RWclose(f);
        std::fprintf(stderr, "harmoa: cannot load sound %s\n", file.c_str());
        return -1;
    }
    SDL_RWclose(f);
    int h = next_sound++;
    sounds().insert(h);
    return h;
}

int kit_release_sound(int handle) { return sounds().erase(handle) ? 0 : -1; }
int kit_set_sound_loop_ms(int, int handle) { return sounds().count(handle) ? 0 : -1; }
int kit_play_sound(int handle, int, int) { return sounds().count(handle) ? 0 : -1; }
int kit_stop_sound(int handle) { return sounds().count(handle) ? 0 : -1; }
