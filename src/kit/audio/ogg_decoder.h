// The Vorbis decoder a streamed sound's voice reads through: its bytes from a
// file of its own or a shared buffer, each link of a chained stream converted
// from its own format to the mixer's. A link at 44.1 kHz stereo is read as
// 16-bit samples and passed on untouched; any other is read as floating
// point, mixed down to stereo and resampled, with one resampler kept over the
// whole link, across reads and across the seeks of a loop.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mixdown.h"
#include "mixer.h"
#include "resampler.h"

namespace kit {

namespace audio {

// Where a decoder reads its Ogg bytes: a file of its own or a shared buffer.
struct Source {
    FILE* file = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> mem;
    size_t pos = 0;
    int64_t end = -1;  // where the stream seems to end (-1: at its real end)

    // libvorbisfile's callbacks, `self` being the Source.
    static size_t read(void* ptr, size_t size, size_t n, void* self);
    static int seek(void* self, ogg_int64_t off, int whence);
    static long tell(void* self);
};

struct Decoder {
    Source src;
    OggVorbis_File vf;
    bool open = false;
    long link_rate = 0;  // the format of the link being read (none yet)
    int link_channels = 0;
    bool native = true;            // 44.1 kHz stereo: no conversion at all
    Mixdown mixdown;               // the link's channels to stereo
    std::unique_ptr<Resampler> resampler;  // only while a link is not at 44.1 kHz
    bool flushed = false;          // the last link's resampler has given its last frames
    std::vector<float> wide, stereo;  // a read as floats, and mixed down
    std::vector<int16_t> pending;  // converted, waiting to be handed on
    size_t pending_at = 0;

    // Reads the links of a chained stream each in its own format: what the
    // resampler of the link before still holds is kept to be heard first.
    // False, with the reason, for a format the mixer cannot take.
    bool set_format(const vorbis_info* vi, std::string* error = nullptr);
    // Stereo frames of the current link (full scale at +-1) converted to the
    // mixer's rate, into pending.
    void convert(const float* stereo_frames, int frames);

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder();
};

// A decoder at the start of a streamed sound, or null with the reason in
// *error (when error is not null).
std::unique_ptr<Decoder> open_decoder(const Mixer::Sound& s, std::string* error);

// Decodes up to `frames` frames of a stream into out; fewer only when the
// stream has finished (*finished is then set). Runs on the feeder, never on
// the audio thread.
int decode(Mixer::Stream& st, int16_t* out, int frames, bool* finished);

}  // namespace audio

}  // namespace kit
