/*
 * Builds WAV and Ogg Vorbis files as bytes in memory, writes bytes to disk and decodes Ogg data
 * back into 16-bit samples. The WAV path is a hand-laid header followed by the samples, while the
 * Ogg path runs the samples through libvorbis and gathers the finished pages. Samples are
 * interleaved on the way in and out, so a frame is one sample for each channel. Decoding goes
 * through a file on disk, because it opens its input by path.
 */
#include "audio_fixtures.h"

#include "kit/common/platform.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// libvorbisenc 1.3.7 leaks 2,848 bytes in its setup for six channels (the
// 5.1 mode) though make_ogg clears everything it set up: a program doing
// nothing but encode a six-channel fixture shows it, and five or seven
// channels do not. Only the tests' own fixtures encode.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }
#endif

namespace {

// Low byte first, as RIFF wants: 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put(std::vector<uint8_t>& v, const char* s) { v.insert(v.end(), s, s + std::strlen(s)); }

// The page's pointers lead into memory owned by the ogg stream, which the next call for a page may
// reuse, so the bytes are copied at once.
void append_page(std::vector<uint8_t>& out, const ogg_page& pg) {
    out.insert(out.end(), pg.header, pg.header + pg.header_len);
    out.insert(out.end(), pg.body, pg.body + pg.body_len);
}

}  // namespace

std::vector<uint8_t> make_wav(const std::vector<int16_t>& samples, int rate, int channels) {
    std::vector<uint8_t> v;
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    put(v, "RIFF");
    // The RIFF size leaves out its own eight leading bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    put32(v, 36 + data);
    put(v, "WAVEfmt ");
    put32(v, 16);
    put16(v, 1);
    put16(v, static_cast<uint16_t>(channels));
    put32(v, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
    put32(v, static_cast<uint32_t>(rate * channels * 2));
    put16(v, static_cast<uint16_t>(channels * 2));
    put16(v, 16);
    put(v, "data");
    put32(v, data);
    for (int16_t s : samples) put16(v, static_cast<uint16_t>(s));
    return v;
}

std::vector<float> tone(int frames, int rate) {
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The factor 1 + t makes the low sine climb in pitch, so the left channel does not settle
        // into a repeating pattern. The peaks stay within 0.5 on the left and 0.4 on the right,
        // clear of clipping.
        v[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 97 * t * (1 + t)));
        v[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 660 * t) + 0.1 * std::sin(2 * M_PI * 3 * t));
    }
    return v;
}

std::vector<uint8_t> make_ogg(const std::vector<float>& samples, int rate, int channels, float quality) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, rate, quality);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number, so it adds no difference between two runs over the same samples.
    ogg_stream_init(&os, 1234);
    ogg_packet h0, h1, h2;
    // A Vorbis stream must open with these three packets in this order. They are flushed rather
    // than paged out as they fill up, so that the audio begins on a page of its own.
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page pg;
    while (ogg_stream_flush(&os, &pg)) append_page(out, pg);

    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t at = 0;
    bool eos = false;
    while (!eos) {
        // With 2500 frames the rounds take 1024, 1024, 452 and then 0. Writing 0 tells the encoder
        // that the input has ended; only then does it mark the last packet, whose page sets eos
        // and ends the loop.
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The encoder wants one array per channel, so the interleaved samples are split up
            // here.
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = samples[(at + i) * channels + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        // A round may yield no block or several, since the encoder holds samples back until it has
        // enough for one.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &pg)) {
                    append_page(out, pg);
                    if (ogg_page_eos(&pg)) eos = true;
                }
            }
        }
    }
    // Taken down in reverse order of setup: the block and the encoder state depend on vi, so vi
    // goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = kit::open_file(path, "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<int16_t> decode_ogg(const std::vector<uint8_t>& bytes, int* channels, long* rate) {
    std::vector<int16_t> out;
    const std::string path = "/tmp/harmoa_decode_" + std::to_string(bytes.size()) + ".ogg";
    write_file(path, bytes);
    OggVorbis_File vf;
    // On failure the result is empty and channels and rate are left as the caller set them.
    if (ov_fopen(path.c_str(), &vf) != 0) return out;
    vorbis_info* vi = ov_info(&vf, -1);
    *channels = vi->channels;
    *rate = vi->rate;
    char buf[8192];
    int bs = 0;
    long n;
    // The arguments ask for little-endian, 2-byte, signed samples. The count n is in bytes, and
    // both the end (0) and an error (negative) stop the loop.
    while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs)) > 0)
        out.insert(out.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + n));
    ov_clear(&vf);
    return out;
}
