#include "mixdown.h"

namespace kit {

namespace audio {

namespace {

// Speakers in the order of the WAV extensible format's mask bits.
enum Speaker : int {
    front_left, front_right, front_centre, low_frequency, back_left, back_right, front_left_of_centre,
    front_right_of_centre, back_centre, side_left, side_right, top_centre, top_front_left, top_front_centre,
    top_front_right, top_back_left, top_back_centre, top_back_right, speaker_count
};

constexpr float unity = 1.0f;
constexpr float down_3db = 0.70710678f;  // half the power
constexpr float down_6db = 0.5f;         // a centre speaker behind or above: -3 dB, then split in two

// Each speaker's share of the left and right sides.
struct Share {
    float left, right;
};
constexpr Share shares[speaker_count] = {
    {unity, 0},                  // front left
    {0, unity},                  // front right
    {down_3db, down_3db},        // front centre
    {0, 0},                      // low frequency: left out, as stereo mixes do
    {down_3db, 0},               // back left
    {0, down_3db},               // back right
    {0.92387953f, 0.38268343f},  // front left of centre: panned between left and centre
    {0.38268343f, 0.92387953f},  // front right of centre
    {down_6db, down_6db},        // back centre
    {down_3db, 0},               // side left
    {0, down_3db},               // side right
    {down_6db, down_6db},        // top centre
    {down_3db, 0},               // top front left
    {down_6db, down_6db},        // top front centre
    {0, down_3db},               // top front right
    {down_3db, 0},               // top back left
    {down_6db, down_6db},        // top back centre
    {0, down_3db},               // top back right
};

// Orders by channel count, from one channel to max_channels.
constexpr int none = -1;
constexpr int vorbis_orders[max_channels][max_channels] = {
    {front_centre},
    {front_left, front_right},
    {front_left, front_centre, front_right},
    {front_left, front_right, back_left, back_right},
    {front_left, front_centre, front_right, back_left, back_right},
    {front_left, front_centre, front_right, back_left, back_right, low_frequency},
    {front_left, front_centre, front_right, side_left, side_right, back_centre, low_frequency},
    {front_left, front_centre, front_right, side_left, side_right, back_left, back_right, low_frequency},
};
// What a WAV file without a speaker mask is taken to hold (the extensible
// format's usual masks for each count).
constexpr int wav_orders[max_channels][max_channels] = {
    {front_centre},
    {front_left, front_right},
    {front_left, front_right, front_centre},
    {front_left, front_right, back_left, back_right},
    {front_left, front_right, front_centre, back_left, back_right},
    {front_left, front_right, front_centre, low_frequency, back_left, back_right},
    {front_left, front_right, front_centre, low_frequency, back_centre, side_left, side_right},
    {front_left, front_right, front_centre, low_frequency, back_left, back_right, side_left, side_right},
};

bool channels_ok(int channels, std::string* error) {
    if (channels >= 1 && channels <= max_channels) return true;
    if (error) *error = "has " + std::to_string(channels) + " channels; at most " + std::to_string(max_channels) + " are mixed";
    return false;
}

// A mixdown from each channel's speaker (none: left out). One channel alone
// is heard on both sides at full level, whatever speaker it names.
Mixdown from_speakers(int channels, const int* speakers) {
    Mixdown m;
    m.channels = channels;
    for (int c = 0; c < channels; ++c) {
        const int s = speakers[c];
        const Share share = channels == 1 ? Share{unity, unity} : s == none ? Share{0, 0} : shares[s];
        m.left.push_back(share.left);
        m.right.push_back(share.right);
    }
    return m;
}

}  // namespace

void Mixdown::interleaved(const float* in, int frames, float* stereo) const {
    for (int i = 0; i < frames; ++i, in += channels) {
        float l = 0, r = 0;
        for (int c = 0; c < channels; ++c) {
            l += left[static_cast<size_t>(c)] * in[c];
            r += right[static_cast<size_t>(c)] * in[c];
        }
        stereo[2 * i] = l;
        stereo[2 * i + 1] = r;
    }
}

void Mixdown::planar(const float* const* in, int frames, float* stereo) const {
    for (int i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        for (int c = 0; c < channels; ++c) {
            l += left[static_cast<size_t>(c)] * in[c][i];
            r += right[static_cast<size_t>(c)] * in[c][i];
        }
        stereo[2 * i] = l;
        stereo[2 * i + 1] = r;
    }
}

bool vorbis_mixdown(int channels, Mixdown* out, std::string* error) {
    if (!channels_ok(channels, error)) return false;
    *out = from_speakers(channels, vorbis_orders[channels - 1]);
    return true;
}

bool wav_mixdown(int channels, uint32_t speaker_mask, Mixdown* out, std::string* error) {
    if (!channels_ok(channels, error)) return false;
    // A mask names the speakers of the first channels, lowest bit first;
    // channels beyond what it names go to no speaker. Bits past the known
    // speakers (and the "any speaker" value) say nothing.
    const uint32_t known = speaker_mask & ((1u << speaker_count) - 1);
    if (known == 0) {
        *out = from_speakers(channels, wav_orders[channels - 1]);
        return true;
    }
    int speakers[max_channels];
    int c = 0;
    for (int s = 0; s < speaker_count && c < channels; ++s)
        if (known & (1u << s)) speakers[c++] = s;
    while (c < channels) speakers[c++] = none;
    *out = from_speakers(channels, speakers);
    return true;
}

}  // namespace audio

}  // namespace kit
