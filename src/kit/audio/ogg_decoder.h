// The Vorbis decoder a streamed sound's voice reads through: its bytes from a
// file of its own or a shared buffer, each link of a chained stream converted
// from its own format to the mixer's.
#pragma once

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mixer.h"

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
    SDL_AudioStream* conv = nullptr;  // only while a link is not 44.1 kHz stereo
    long link_rate = Mixer::rate;     // the format of the link being read
    int link_channels = Mixer::channels;
    std::vector<int16_t> pending;     // converted output of the link before
    size_t pending_at = 0;

    // Reads the links of a chained stream each in its own format: what the
    // conversion of the link before still holds is kept to be heard first.
    bool set_format(const vorbis_info* vi);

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
