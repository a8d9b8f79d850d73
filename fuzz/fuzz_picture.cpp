// Arbitrary bytes decoded as a picture and drawn every way the game draws
// one. Drawing costs far more than decoding, so run.sh gives this target a
// short run; fuzz_picture_decode and fuzz_picture_header take the long ones.
// The cell loader only takes paths, so its geometry is covered by drawing the
// whole picture into cell-sized rectangles.
#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "kit/kit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_kit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int h = sdl_load_picture_memory(data, size);
    if (h < 0) return 0;
    int w = 0, ht = 0;
    require(kit_picture_size(h, &w, &ht) == 0, "a fresh handle has no size");
    require(w > 0 && ht > 0, "a decoded picture is empty");

    // PNG and JPEG decoders stop at their end marker, so the last bytes can
    // pick opacity and cells without changing the picture.
    uint8_t tail[4] = {};
    for (size_t i = 0; i < sizeof tail && i < size; ++i) tail[i] = data[size - 1 - i];

    // Enlarged up to the screen, and mirrored at half size down to nothing,
    // as the game scales portraits; the software renderer's cost grows with
    // the target, so a full-screen stretch of every input would be most of
    // the run.
    const int big_w = std::min(2 * w, 640);
    const int big_h = std::min(2 * ht, 480);
    kit_set_blend(kit_blend_alpha, tail[0]);
    // Opaque and then honouring transparency. A picture from memory has no
    // file to decode again into an opaque twin, so both honour its alpha
    // here; fuzz_picture_decode loads the bytes from a file for the twin.
    for (int transparent = 0; transparent <= 1; ++transparent) {
        kit_draw_picture(3, 5, h, transparent);
        kit_draw_picture_stretched(0, 0, big_w, big_h, h, transparent);
        kit_draw_picture_stretched(600, 10, 600 - w / 2, 10 + ht / 2, h, transparent);
        kit_draw_picture_mirrored(-w / 2, 100, h, transparent);
    }

    // As kit_load_picture_cells would cut it, and as small as one pixel or
    // nothing at all when the picture has fewer pixels than cells.
    const int across = 1 + tail[1] % 8;
    const int down = 1 + tail[2] % 8;
    const int cw = w / across;
    const int ch = ht / down;
    const bool upside_down = tail[3] & 1;
    for (int k = 0; k < across * down; ++k) {
        const int x = 320 + (k % across) * cw;
        const int y = 240 + (k / across) * ch;
        const int y1 = upside_down ? y + ch : y;
        const int y2 = upside_down ? y : y + ch;
        kit_draw_picture_stretched(x, y1, x + cw, y2, h, k & 1);
        kit_draw_picture_stretched(x + cw, y1, x, y2, h, !(k & 1));
    }
    // SDL queues draws; the software renderer does the work here.
    sdl_flush();
    kit_set_blend(kit_blend_none, 0);

    require(kit_release_picture(h) == 0, "release refused a live handle");
    require(kit_picture_size(h, &w, &ht) == -1, "a released handle still has a size");
    require(kit_draw_picture(0, 0, h, 1) == -1, "a released handle still draws");
    require(kit_release_picture(h) == -1, "a handle was released twice");
    return 0;
}
