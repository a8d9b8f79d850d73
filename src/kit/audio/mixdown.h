// Sound of any channel layout brought to the mixer's stereo: each channel is
// placed by its own format's order (Vorbis and WAV differ) and summed to left
// and right at the usual levels: fronts at full level, the centre and the
// surrounds 3 dB down, the low-frequency channel left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

namespace audio {

// More channels than this have no agreed order in either format.
constexpr int max_channels = 8;

struct Mixdown {
    int channels = 2;
    std::vector<float> left, right;  // each input channel's share of each side

    // `frames` frames of `channels` interleaved samples to stereo.
    void interleaved(const float* in, int frames, float* stereo) const;
    // The same from one buffer per channel (as libvorbis gives them).
    void planar(const float* const* in, int frames, float* stereo) const;
};

// Channel orders of a Vorbis stream and of a WAV file (whose extensible
// format may name its speakers in a mask; 0 when it does not). False, with
// the reason, for more channels than max_channels.
bool vorbis_mixdown(int channels, Mixdown* out, std::string* error);
bool wav_mixdown(int channels, uint32_t speaker_mask, Mixdown* out, std::string* error);

}  // namespace audio

}  // namespace kit
