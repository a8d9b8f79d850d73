#include "frame_digest.h"

#include <cstring>

namespace kit {

// FNV-1a over each value's four low bytes, least significant first, so the
// fold is the same on every machine whatever its byte order.
void FrameDigest::bytes(const void* p, unsigned long n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (unsigned long i = 0; i < n; ++i) hash_ = (hash_ ^ b[i]) * 1099511628211ull;
}

void FrameDigest::add(DigestOp op, std::initializer_list<int64_t> values, const char* text) {
    const unsigned char code = static_cast<unsigned char>(op);
    bytes(&code, 1);
    for (int64_t v : values) {
        unsigned char le[4];
        for (int k = 0; k < 4; ++k) le[k] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * k));
        bytes(le, 4);
    }
    if (text) bytes(text, std::strlen(text) + 1);
}

void FrameDigest::add_cells(const char* path, int count, int across, int down, int w, int h, int result,
                            const int* handles) {
    add_load(DigestOp::load_picture_cells, path, {count, across, down, w, h, result});
    for (int k = 0; result == 0 && handles && k < count && k < across * down; ++k)
        add(DigestOp::load_picture_cells, {handles[k]});
}

FrameDigest& frame_digest() {
    static FrameDigest digest;
    return digest;
}

}  // namespace kit
