// Sound through the kit's own mixer on one SDL audio device. The device's
// callback is the audio thread; the game thread reaches the mixer's state
// only under the device lock. Without a device the game runs silently: loads
// and handles behave the same, nothing is heard.
#include <cstdio>
#include <string>

#include "../audio/mixer.h"
#include "../common/kit_common.h"
#include "../common/platform.h"
#include "../kit.h"
#include "sdl_internal.h"
#include "sdl_web.h"

namespace sdlkit {

void lock_audio(bool lock) {
    const SDL_AudioDeviceID device = backend().audio_device;
    if (!device) return;
    if (lock)
        SDL_LockAudioDevice(device);
    else
        SDL_UnlockAudioDevice(device);
}

namespace {

kit::Mixer& mixer() { return backend().mixer; }

void fill(void*, Uint8* stream, int len) {
    const int frames = len / static_cast<int>(sizeof(int16_t) * kit::Mixer::channels);
    // In a page the sound callback runs on the game's one thread, between
    // frames, never inside one; after a long frame (a mode's load) it comes
    // several times in a row, so it tops the music up itself first.
    if (HARMOA_NO_THREADS) mixer().feed();
    mixer().render(reinterpret_cast<int16_t*>(stream), frames);
    backend().frames_rendered += frames;
}

}  // namespace

void open_audio() {
    SDL_AudioDeviceID& device = backend().audio_device;
    if (device) return;
    std::string failure;
    {
        // Without a sound card the sound library prints its own lines (ALSA:
        // eight of them) before SDL gives up; the kit's one line says it.
        kit::QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = std::string("no audio (") + SDL_GetError() + ")";
        } else {
            SDL_AudioSpec want{};
            want.freq = kit::Mixer::rate;
            want.format = AUDIO_S16SYS;
            want.channels = kit::Mixer::channels;
            want.samples = 1024;
            want.callback = fill;
            SDL_AudioSpec have{};
            // No changes allowed: SDL converts to whatever the hardware
            // wants, so the mixer always works at 44.1 kHz stereo.
            device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!device) {
                failure = std::string("no audio device (") + SDL_GetError() + ")";
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
    }
    if (!failure.empty()) {
        kit::error_line("%s; the game runs silently", failure.c_str());
        return;
    }
    // Music is decoded ahead on the mixer's own thread; the device's
    // callback only copies what is ready.
    if (!HARMOA_NO_THREADS && !mixer().start_feeding(&failure)) {
        kit::error_line("no audio (cannot start the thread that decodes music: %s); the game runs silently",
                        failure.c_str());
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device, 0);
}

Backend::~Backend() {
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
}

void close_audio() {
    SDL_AudioDeviceID& device = backend().audio_device;
    if (device) {
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mixer().stop_feeding();
    mixer().release_all();
}

bool audio_open() { return backend().audio_device != 0; }

}  // namespace sdlkit

// What the browser's entry asks (sdl_web.h).
void sdl_page_hidden(bool hidden) {
    // Music stops with the game rather than play on unseen, and resumes at
    // the sample where it stopped.
    if (const SDL_AudioDeviceID device = sdlkit::backend().audio_device) SDL_PauseAudioDevice(device, hidden ? 1 : 0);
}
double sdl_sound_frames() { return static_cast<double>(sdlkit::backend().frames_rendered); }
double sdl_sound_gaps() { return static_cast<double>(sdlkit::backend().mixer.underruns()); }

int kit_load_sound(const char* path, int buffers) {
    const std::string file = kit::cp932_to_utf8(path);
    std::string why;
    const int h = sdlkit::mixer().load(file, buffers, &why);
    if (h < 0) kit::error_line("cannot load sound %s: %s", file.c_str(), why.c_str());
    kit::frame_digest().add_load(kit::DigestOp::load_sound, path, {buffers, h});
    return h;
}

int kit_release_sound(int handle) {
    kit::frame_digest().add(kit::DigestOp::release_sound, {handle});
    if (sdlkit::mixer().release(handle) != 0) return -1;
    sdlkit::backend().memory_released = true;
    return 0;
}
int kit_set_sound_loop_ms(int ms, int handle) {
    kit::frame_digest().add(kit::DigestOp::set_sound_loop, {ms, handle});
    return sdlkit::mixer().set_loop_ms(handle, ms);
}
// A track that cannot start (its file gone since the game started) is named
// once; the game plays on without it, and whatever was stopped stays stopped.
int kit_play_sound(int handle, int play_type, int from_top) {
    kit::frame_digest().add(kit::DigestOp::play_sound, {handle, play_type, from_top});
    std::string why;
    const int result = sdlkit::mixer().play(handle, play_type, from_top, &why);
    if (result != 0 && !why.empty())
        kit::error_line("cannot play sound %s: %s", sdlkit::mixer().name(handle).c_str(), why.c_str());
    return result;
}
int kit_stop_sound(int handle) {
    kit::frame_digest().add(kit::DigestOp::stop_sound, {handle});
    return sdlkit::mixer().stop(handle);
}
