// Small sound files made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 16-bit PCM WAV file holding `samples` (interleaved, `channels` wide).
std::vector<uint8_t> make_wav(const std::vector<int16_t>& samples, int rate, int channels);
// An Ogg Vorbis file of the given interleaved float samples (-1..1), at the
// encoder's quality (-0.1 to 1).
std::vector<uint8_t> make_ogg(const std::vector<float>& samples, int rate, int channels, float quality = 0.4f);
// A stereo tone: a few sines, so every stretch of it differs from the next.
std::vector<float> tone(int frames, int rate);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Every sample of an Ogg file, decoded straight through with libvorbisfile.
std::vector<int16_t> decode_ogg(const std::vector<uint8_t>& bytes, int* channels, long* rate);
