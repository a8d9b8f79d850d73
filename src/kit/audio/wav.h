// WAV effects: checked against what their header promises, then decoded
// whole and converted to the mixer's format (channels mixed down by the
// file's own speaker order, another rate resampled).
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

}  // namespace audio

}  // namespace kit
