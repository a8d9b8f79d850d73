// WAV effects: checked against what their header promises, then decoded
// whole and converted to the mixer's format.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

namespace audio {

// Decodes a WAV file into interleaved stereo at the mixer's rate; false with
// the reason in *error (when error is not null). Closes rw.
bool decode_wav(SDL_RWops* rw, std::vector<int16_t>& out, std::string* error);

// Drains what a conversion stream holds into out.
void drain(SDL_AudioStream* stream, std::vector<int16_t>& out);

}  // namespace audio

}  // namespace kit
