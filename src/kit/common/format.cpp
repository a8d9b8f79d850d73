/*
 * Formats through a temporary buffer; a null format or a failed conversion gives an empty string.
 */
#include "format.h"

#include <cstdio>
#include <vector>

namespace kit {

std::string format_bounded(int buffer_size, const char* format, va_list args) {
    if (!format) return std::string();
    std::vector<char> buf(static_cast<size_t>(buffer_size));
    int n = std::vsnprintf(buf.data(), buf.size(), format, args);
    // A cut text still returns n >= 0, so it is kept.
    if (n < 0) return std::string();
    return std::string(buf.data());
}

}  // namespace kit
