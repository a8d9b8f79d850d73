// Arbitrary bytes decoded as a picture, from memory and from a file, with
// as little drawing as the file path needs: a picture loaded from a file and
// drawn opaque is decoded a second time into its alpha-free twin, a path a
// picture from memory never takes. The fuzz build lowers the kit's side
// limit, so no input spends its time filling a picture thousands of pixels
// wide.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/common/platform.h"
#include "fuzz_support.h"
#include "kit/common/pictures.h"

using kit::PictureHeader;

namespace {

std::string file_path;  // this process's own file, written again for each input

// The pixels at the top left of the back buffer, w x h of them.
std::vector<uint32_t> read_corner(int w, int h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    SDL_Rect r{0, 0, w, h};
    require(SDL_RenderReadPixels(sdl_renderer(), &r, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) == 0,
            "the back buffer cannot be read");
    return px;
}

// The back buffer filled with one colour, then the picture drawn over it.
std::vector<uint32_t> draw_over(Uint8 r, Uint8 g, Uint8 b, int handle, int transparent, int w, int h) {
    SDL_SetRenderDrawColor(sdl_renderer(), r, g, b, 255);
    require(SDL_RenderClear(sdl_renderer()) == 0, "the back buffer cannot be cleared");
    require(kit_draw_picture(0, 0, handle, transparent) == 0, "a live picture did not draw");
    return read_corner(w, h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_kit();
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/harmoa_fuzz_picture_XXXXXX";
    const int fd = mkstemp(pattern.data());
    require(fd >= 0, "no temporary file");
    close(fd);
    file_path = pattern;
    // Registered after start_kit's shutdown, so it runs before it.
    std::atexit([] { std::remove(file_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PictureHeader header = kit::check_picture_header(data, size);
    const int h = sdl_load_picture_memory(data, size);
    if (!header.refusal.empty()) require(h < 0, "bytes the header checks refuse were decoded");
    if (h < 0) return 0;

    int w = 0, ht = 0;
    require(kit_picture_size(h, &w, &ht) == 0, "a fresh handle has no size");
    require(w > 0 && ht > 0, "a decoded picture is empty");
    require(w <= kit::max_picture_side && ht <= kit::max_picture_side, "a picture over the side limit was kept");
    // Both decoders allocate for the size in the header before reading a
    // pixel, so the checks must have found that header, and read it as the
    // decoder did; otherwise a header claiming gigabytes gets past them.
    require(header.size_known, "a picture decoded whose header the checks never found");
    require(w == header.w && ht == header.h, "decoded size is not the size the header claims");
    require(kit_release_picture(h) == 0, "release refused a live handle");

    // The same bytes as a file, which the game's loader takes by path.
    if (size > static_cast<size_t>(kit::max_picture_bytes)) return 0;
    FILE* f = std::fopen(file_path.c_str(), "wb");
    require(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "the temporary file cannot be written");
    const int hf = kit_load_picture(file_path.c_str());
    require(hf >= 0, "bytes decoded from memory were refused from a file");
    int fw = 0, fh = 0;
    require(kit_picture_size(hf, &fw, &fh) == 0 && fw == w && fh == ht, "a file decoded to another size");

    const int cw = std::min(w, 640), ch = std::min(ht, 480);
    kit_set_blend(kit_blend_none, 0);
    // The last byte picks whether the file is still there at the first opaque
    // draw. A whole PNG ends in 0x82 and a JPEG in 0xD9, so it is; a byte
    // after their end marker, which their decoders never read, can take it.
    if (data[size - 1] % 4 != 3) {
        // Drawn opaque, every pixel covers what was there, whatever its alpha
        // in the file; the twin is made at the first such draw and reused.
        const std::vector<uint32_t> on_magenta = draw_over(255, 0, 255, hf, 0, cw, ch);
        const std::vector<uint32_t> on_green = draw_over(0, 255, 0, hf, 0, cw, ch);
        require(on_magenta == on_green, "an opaque draw let the background through");
        for (uint32_t p : on_green) require((p >> 24) == 0xFF, "an opaque draw left a pixel translucent");
    } else {
        // Gone before the twin was needed: the picture keeps drawing with its
        // alpha honoured, opaque or not.
        std::remove(file_path.c_str());
        const std::vector<uint32_t> opaque = draw_over(255, 0, 255, hf, 0, cw, ch);
        const std::vector<uint32_t> honoured = draw_over(255, 0, 255, hf, 1, cw, ch);
        require(opaque == honoured, "with its file gone an opaque draw differs from a transparent one");
    }
    require(kit_release_picture(hf) == 0, "release refused a live handle");
    require(kit_draw_picture(0, 0, hf, 0) == -1, "a released handle still draws");
    return 0;
}
