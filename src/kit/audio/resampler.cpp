#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <utility>

namespace kit {

namespace audio {

namespace {

// Stop-band attenuation the window is designed for, in dB: far below what
// 16 bits can hold, so the filter is never the noise heard.
constexpr double pi = 3.14159265358979323846;  // M_PI is not standard C++ (mingw's strict mode hides it)
constexpr double attenuation_db = 100;
// The pass band reaches 93% of the lower rate's Nyquist frequency (20.5 kHz
// at 44.1 kHz); the filter is fully closed at the Nyquist frequency itself,
// so nothing folds back into what is heard.
constexpr double rolloff = 0.93;
// More sub-sample positions than this are not stored: a rate pair whose
// exact step needs more (44,056 Hz needs 11,025) takes the nearest of 1,024,
// a timing error under 1/2048 of a sample (below -80 dB even for a 10 kHz
// tone); the count of frames stays exact.
constexpr int64_t max_rows = 1024;
// Taps an output frame costs at most (those of 96 kHz and below all fit).
// Above, the transition widens instead, still closed at the Nyquist
// frequency at full attenuation: 192 kHz passes up to 17 kHz, 384 kHz 12 kHz,
// and a minute of either converts in well under a second.
constexpr int max_taps = 256;
// Taps come in groups of this many, summed side by side (which the compiler
// turns into vector arithmetic).
constexpr int lanes = 8;

// The zeroth-order modified Bessel function, by its series.
double bessel_i0(double x) {
    double sum = 1, term = 1;
    const double q = x * x / 4;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

float to_full_scale(float v) { return std::isfinite(v) ? std::clamp(v, -4.0f, 4.0f) : 0.0f; }

}  // namespace

int16_t to_sample(float v) {
    if (!std::isfinite(v)) return 0;
    const double s = std::nearbyint(std::clamp(static_cast<double>(v) * 32768.0, -32768.0, 32767.0));
    return static_cast<int16_t>(s);
}

int64_t resampled_frames(int64_t in_frames, long in_rate, long out_rate) {
    if (in_frames <= 0 || in_rate <= 0 || out_rate <= 0) return 0;
    const int64_t g = std::gcd(static_cast<int64_t>(in_rate), static_cast<int64_t>(out_rate));
    const int64_t up = out_rate / g, down = in_rate / g;
    return (in_frames * up + down - 1) / down;
}

namespace {

struct Design {
    int half;
    int64_t rows;
};

// The filter for a step of down/up input frames an output frame: taps either
// side, and the rows of its table.
Design design(int64_t up, int64_t down) {
    // Cut-off and transition, in cycles per input frame: below the output's
    // Nyquist frequency when going down, the input's when going up. Kaiser's
    // formula gives the window's length for the attenuation.
    const double ratio = std::min(1.0, static_cast<double>(up) / static_cast<double>(down));
    const double transition = (1 - rolloff) * ratio;
    const double length = std::min<double>(max_taps, (attenuation_db - 7.95) / (14.36 * transition));
    const int half = (static_cast<int>(std::ceil(length / 2)) + lanes / 2 - 1) / (lanes / 2) * (lanes / 2);
    return Design{half, std::min(up, max_rows)};
}

std::vector<float> make_table(int64_t up, int64_t down, const Design& d) {
    const double ratio = std::min(1.0, static_cast<double>(up) / static_cast<double>(down));
    // The transition the taps allow, ending at the Nyquist frequency.
    const double transition = (attenuation_db - 7.95) / (14.36 * 2 * d.half);
    const double cutoff = std::min(0.5 * ratio * rolloff, 0.5 * ratio - transition / 2);
    const double beta = 0.1102 * (attenuation_db - 8.7);
    const int taps = 2 * d.half;
    std::vector<float> table(static_cast<size_t>((d.rows + 1) * taps));
    const double i0_beta = bessel_i0(beta);
    std::vector<double> row(static_cast<size_t>(taps));
    for (int64_t r = 0; r <= d.rows; ++r) {
        const double frac = static_cast<double>(r) / static_cast<double>(d.rows);
        for (int j = 0; j < taps; ++j) {
            const double x = (j - d.half + 1) - frac;
            const double t = x / d.half;
            const double window = std::fabs(t) >= 1 ? 0 : bessel_i0(beta * std::sqrt(1 - t * t)) / i0_beta;
            const double arg = 2 * cutoff * x;
            const double sinc = arg == 0 ? 1 : std::sin(pi * arg) / (pi * arg);
            row[static_cast<size_t>(j)] = 2 * cutoff * sinc * window;
        }
        // Every position passes a steady level unchanged, so no position is
        // louder than the next (which would be heard as noise).
        const double sum = std::accumulate(row.begin(), row.end(), 0.0);
        for (int j = 0; j < taps; ++j)
            table[static_cast<size_t>(r * taps + j)] = static_cast<float>(row[static_cast<size_t>(j)] / sum);
    }
    return table;
}

// Tables are made once per rate pair and shared (read only) by every
// resampler of that pair, on any thread: a track played again, or each
// voice of it, does not pay the milliseconds of making one. The last few
// pairs are kept; one still in use lives on with its users.
std::shared_ptr<const std::vector<float>> shared_table(int64_t up, int64_t down, const Design& d) {
    using Key = std::pair<int64_t, int64_t>;
    struct Kept {
        std::mutex guard;
        std::map<Key, std::shared_ptr<const std::vector<float>>> tables;
        std::vector<Key> order;
    };
    // Never destroyed: the feeder thread may still make a resampler while
    // the process's statics are being torn down.
    static Kept* const kept = new Kept;
    constexpr size_t most_kept = 8;
    const Key key{up, down};
    {
        std::lock_guard<std::mutex> g(kept->guard);
        auto it = kept->tables.find(key);
        if (it != kept->tables.end()) return it->second;
    }
    auto table = std::make_shared<const std::vector<float>>(make_table(up, down, d));
    std::lock_guard<std::mutex> g(kept->guard);
    if (kept->tables.emplace(key, table).second) {
        kept->order.push_back(key);
        if (kept->order.size() > most_kept) {
            kept->tables.erase(kept->order.front());
            kept->order.erase(kept->order.begin());
        }
    }
    return table;
}

}  // namespace

Resampler::Resampler(long in_rate, long out_rate) {
    const int64_t g = std::gcd(static_cast<int64_t>(in_rate), static_cast<int64_t>(out_rate));
    up_ = out_rate / g;
    down_ = in_rate / g;
    const Design d = design(up_, down_);
    half_ = d.half;
    rows_ = d.rows;
    table_ = shared_table(up_, down_, d);
    // Silence before the start, so the first frames are filtered like the rest.
    base_ = 1 - half_;
    left_.assign(static_cast<size_t>(half_ - 1), 0.0f);
    right_.assign(static_cast<size_t>(half_ - 1), 0.0f);
}

void Resampler::put(const float* stereo, int frames, std::vector<int16_t>& out) {
    if (finished_ || frames <= 0) return;
    for (int i = 0; i < frames; ++i) {
        left_.push_back(to_full_scale(stereo[2 * i]));
        right_.push_back(to_full_scale(stereo[2 * i + 1]));
    }
    in_frames_ += frames;
    produce(in_frames_, std::numeric_limits<int64_t>::max(), out);
}

void Resampler::finish(std::vector<int16_t>& out) {
    if (finished_) return;
    finished_ = true;
    left_.resize(left_.size() + static_cast<size_t>(half_), 0.0f);
    right_.resize(right_.size() + static_cast<size_t>(half_), 0.0f);
    produce(in_frames_ + half_, resampled_frames(in_frames_, down_, up_), out);
}

// Gives every output frame up to `limit` whose taps lie below input frame
// `available`, then lets go of the input no later frame needs.
void Resampler::produce(int64_t available, int64_t limit, std::vector<int16_t>& out) {
    const int taps = 2 * half_;
    while (out_frames_ < limit && ipos_ + half_ < available) {
        const size_t from = static_cast<size_t>(ipos_ - half_ + 1 - base_);
        const float* xl = left_.data() + from;
        const float* xr = right_.data() + from;
        const int64_t row = rows_ == up_ ? phase_ : (phase_ * rows_ + up_ / 2) / up_;
        const float* h = table_->data() + row * taps;
        float sum_l[lanes] = {}, sum_r[lanes] = {};
        for (int j = 0; j < taps; j += lanes)
            for (int k = 0; k < lanes; ++k) {
                sum_l[k] += h[j + k] * xl[j + k];
                sum_r[k] += h[j + k] * xr[j + k];
            }
        float left = 0, right = 0;
        for (int k = 0; k < lanes; ++k) {
            left += sum_l[k];
            right += sum_r[k];
        }
        out.push_back(to_sample(left));
        out.push_back(to_sample(right));
        ++out_frames_;
        phase_ += down_;
        ipos_ += phase_ / up_;
        phase_ %= up_;
    }
    const int64_t keep_from = std::min(ipos_ - half_ + 1, base_ + static_cast<int64_t>(left_.size()));
    if (keep_from > base_) {
        left_.erase(left_.begin(), left_.begin() + (keep_from - base_));
        right_.erase(right_.begin(), right_.begin() + (keep_from - base_));
        base_ = keep_from;
    }
}

}  // namespace audio

}  // namespace kit
