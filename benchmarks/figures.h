// Reading a handful of noisy runs: this box is shared, so one round can land
// on a busy moment of the machine. A figure is the median of its rounds, and
// the spread is printed beside it so a reader sees how far to trust it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace figures {

// The q-quantile (0..1) by linear interpolation between the sorted values.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

inline double median(const std::vector<double>& v) { return quantile(v, 0.5); }

// "1.06 (min 0.98, q1 1.01, q3 1.09, max 1.20; 11 rounds)"
inline std::string spread(const std::vector<double>& v, const char* format = "%.2f", const char* of = "rounds") {
    auto num = [&](double x) {
        char b[64];
        std::snprintf(b, sizeof b, format, x);
        return std::string(b);
    };
    return num(median(v)) + " (min " + num(quantile(v, 0)) + ", q1 " + num(quantile(v, 0.25)) + ", q3 " +
           num(quantile(v, 0.75)) + ", max " + num(quantile(v, 1)) + "; " + std::to_string(v.size()) + " " + of + ")";
}

inline const char* held(bool ok) { return ok ? "held" : "MISSED"; }

}  // namespace figures
