// Sound at another rate brought to the mixer's: a windowed-sinc filter (Kaiser
// window) whose step from one output frame to the next is the exact fraction
// in_rate / out_rate, with the position kept in whole numbers. It is fed in
// pieces of any size and keeps its state across them, so a piece boundary is
// never heard, and N input frames always give the same number of output
// frames however they were cut: a loop's period stays exact in output frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

namespace audio {

// The output frames that `in_frames` frames at in_rate become at out_rate:
// every output frame whose moment falls within the input.
int64_t resampled_frames(int64_t in_frames, long in_rate, long out_rate);

// A sample at full scale +-1 as 16 bits, rounded to the nearest and held
// within the range rather than wrapped.
int16_t to_sample(float v);

class Resampler {
public:
    // Rates from 1 kHz to 384 kHz.
    Resampler(long in_rate, long out_rate);

    // Takes `frames` stereo frames (interleaved, full scale at +-1) and adds
    // to `out` every 16-bit stereo frame whose filter now has all its input.
    void put(const float* stereo, int frames, std::vector<int16_t>& out);
    // The input has ended: adds the frames still owed, the last ones filtered
    // against silence after the end. Nothing may be put after it.
    void finish(std::vector<int16_t>& out);

    // Input frames each output frame is filtered from.
    int taps() const { return 2 * half_; }

private:
    void produce(int64_t available, int64_t limit, std::vector<int16_t>& out);

    int64_t up_ = 1, down_ = 1;  // out_rate / in_rate, in lowest terms
    int half_ = 0;               // taps either side of an output frame's moment
    int64_t rows_ = 1;           // sub-sample positions the table holds
    std::shared_ptr<const std::vector<float>> table_;  // (rows_ + 1) rows of 2 * half_ taps
    std::vector<float> left_, right_;  // input from frame base_ on
    int64_t base_ = 0;
    int64_t in_frames_ = 0;      // input put so far
    int64_t out_frames_ = 0;     // output given so far
    int64_t ipos_ = 0, phase_ = 0;  // the next output's moment: ipos_ + phase_ / up_ input frames
    bool finished_ = false;
};

}  // namespace audio

}  // namespace kit
