// The real backend under SDL's offscreen video driver: pixels read back from
// the back buffer after drawing through the kit.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/common/kit_common.h"
#include "kit/common/platform.h"
#include "kit/kit.h"
#include "kit/sources.h"
#include "support/audio_fixtures.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif
#include "kit/common/pictures.h"
#include "kit/sdl/sdl_internal.h"
#include "kit/sdl/sdl_testing.h"

namespace {

const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, white = 0xFFFFFFFF, black = 0xFF000000;

// Writes a w x h PNG whose pixel (x, y) is colour(x, y); returns its path as
// the game would pass it (CP932).
template <typename F>
std::string write_png(const std::string& utf8_name, int w, int h, F colour) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = colour(x, y);
    const std::string path = "/tmp/harmoa_kit_" + utf8_name + ".png";
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return kit::utf8_to_cp932(path);
}

// The distinct colours of some pixels, for a failure's message.
std::string colours_of(const std::vector<uint32_t>& px) {
    std::vector<uint32_t> c(px);
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    std::string out = "colours:";
    char hex[16];
    for (size_t i = 0; i < c.size() && i < 8; ++i) {
        std::snprintf(hex, sizeof hex, " %08X", c[i]);
        out += hex;
    }
    return out;
}

// How many pixels two readings of the back buffer differ in.
int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Colour and alpha change from pixel to pixel, so every rounding shows.
uint32_t varied(int x, int y) {
    return static_cast<uint32_t>((x * 37 + y * 11) % 256) << 24 | static_cast<uint32_t>(x * 4 % 256) << 16 |
           static_cast<uint32_t>(y * 6 % 256) << 8 | static_cast<uint32_t>((x ^ y) * 5 % 256);
}

// An opaque full-screen ground, different under every pixel.
uint32_t ground(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x % 256) << 16 | static_cast<uint32_t>(y % 256) << 8 |
           static_cast<uint32_t>((x + y) % 256);
}

class SdlKit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kit_set_window_title(kit::utf8_to_cp932("ハルモア").c_str());
        kit_set_window_mode(1);
        ASSERT_EQ(kit_init(), 0);
        ASSERT_EQ(kit_set_draw_target_back(), 0);
    }
    static void TearDownTestSuite() { kit_shutdown(); }
    void SetUp() override {
        kit_set_blend(kit_blend_none, 0);
        ASSERT_EQ(kit_clear_screen(), 0);
    }
    uint32_t pixel(int x, int y) {
        std::vector<uint32_t> px;
        EXPECT_TRUE(sdl_read_back_buffer(px));
        return px.empty() ? 0 : px[static_cast<size_t>(y) * 640 + x] | 0xFF000000u;
    }
};

TEST_F(SdlKit, WindowCarriesTheTitle) {
    SDL_Window* w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "ハルモア");
}

// The window may grow, never shrink below the 640x480 picture.
TEST_F(SdlKit, WindowIsNeverSmallerThanThePicture) {
    SDL_Window* w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(w, &min_w, &min_h);
    EXPECT_EQ(min_w, 640);
    EXPECT_EQ(min_h, 480);
    SDL_SetWindowSize(w, 320, 200);
    int now_w = 0, now_h = 0;
    SDL_GetWindowSize(w, &now_w, &now_h);
    EXPECT_GE(now_w, 640);
    EXPECT_GE(now_h, 480);
    SDL_SetWindowSize(w, 640, 480);
}

TEST_F(SdlKit, StretchedDrawWithX2LeftOfX1IsMirrored) {
    // Left half red, right half blue.
    const std::string path = write_png("halves", 4, 2, [](int x, int) { return x < 2 ? red : blue; });
    const int h = kit_load_picture(path.c_str());
    ASSERT_GT(h, 0);
    ASSERT_EQ(kit_draw_picture_stretched(180, 100, 100, 140, h, 1), 0);  // 80 x 40, mirrored
    EXPECT_EQ(pixel(105, 120), blue);
    EXPECT_EQ(pixel(175, 120), red);
    EXPECT_EQ(pixel(99, 120), black);
    EXPECT_EQ(pixel(180, 120), black);

    ASSERT_EQ(kit_draw_picture_stretched(300, 100, 380, 140, h, 1), 0);  // upright
    EXPECT_EQ(pixel(305, 120), red);
    EXPECT_EQ(pixel(375, 120), blue);

    ASSERT_EQ(kit_draw_picture_mirrored(400, 10, h, 1), 0);  // own size, flipped
    EXPECT_EQ(pixel(400, 10), blue);
    EXPECT_EQ(pixel(403, 11), red);
    kit_release_picture(h);
}

TEST_F(SdlKit, OpacityAndTransparency) {
    const std::string solid = write_png("white", 8, 8, [](int, int) { return white; });
    // Fully transparent pixels on the left, white on the right.
    const std::string holes = write_png("holes", 8, 8, [](int x, int) { return x < 4 ? 0x00FF0000u : white; });
    const int hs = kit_load_picture(solid.c_str());
    const int hh = kit_load_picture(holes.c_str());
    ASSERT_GT(hs, 0);
    ASSERT_GT(hh, 0);

    kit_set_blend(kit_blend_alpha, 128);
    kit_draw_picture(10, 10, hs, 0);
    const uint32_t half = pixel(12, 12) & 0xFF;
    EXPECT_NEAR(static_cast<int>(half), 128, 2);

    kit_set_blend(kit_blend_alpha, 400);  // clamped to 255
    kit_draw_picture(30, 10, hs, 0);
    EXPECT_EQ(pixel(32, 12), white);
    kit_set_blend(kit_blend_alpha, -5);  // clamped to 0
    kit_draw_picture(50, 10, hs, 0);
    EXPECT_EQ(pixel(52, 12), black);

    kit_set_blend(kit_blend_none, 0);
    kit_draw_picture(70, 10, hh, 1);  // honours alpha: the left half stays black
    EXPECT_EQ(pixel(71, 12), black);
    EXPECT_EQ(pixel(76, 12), white);
    kit_draw_picture(90, 10, hh, 0);  // opaque: the hidden red shows
    EXPECT_EQ(pixel(91, 12), red);

    kit_set_blend(kit_blend_alpha, 0);  // opacity applies to text as well
    kit_draw_text(200, 200, kit_colour(255, 255, 255), "%s", "WWWW");
    std::vector<uint32_t> px;
    ASSERT_TRUE(sdl_read_back_buffer(px));
    for (int y = 200; y < 216; ++y)
        for (int x = 200; x < 232; ++x) ASSERT_EQ(px[y * 640 + x] | 0xFF000000u, black);
    kit_release_picture(hs);
    kit_release_picture(hh);
}

// A clear is left out only under a picture that replaces every pixel of the
// screen: after a white frame, whatever leaves a pixel uncovered shows black
// there.
TEST_F(SdlKit, ClearShowsUnderWhateverLeavesAPixelUncovered) {
    const int full = kit_load_picture(write_png("full_white", 640, 480, [](int, int) { return white; }).c_str());
    const int narrow = kit_load_picture(write_png("narrow_white", 639, 480, [](int, int) { return white; }).c_str());
    const int holes =
        kit_load_picture(write_png("full_holes", 640, 480, [](int x, int) { return x < 320 ? 0x00FFFFFFu : white; }).c_str());
    ASSERT_GT(full, 0);
    ASSERT_GT(narrow, 0);
    ASSERT_GT(holes, 0);
    struct Case {
        const char* what;
        std::function<void()> draw;
        int x;
        uint32_t expect;
    };
    const Case cases[] = {
        {"nothing", [] {}, 320, black},
        {"text", [] { kit_draw_text(0, 0, kit_colour(255, 255, 255), "%s", "."); }, 320, black},
        {"a picture that is not there", [] { kit_draw_picture(0, 0, 9999, 0); }, 320, black},
        {"a picture one column short", [&] { kit_draw_picture(1, 0, narrow, 0); }, 0, black},
        {"translucent pixels", [&] { kit_draw_picture(0, 0, holes, 1); }, 100, black},
        {"opacity below full",
         [&] {
             kit_set_blend(kit_blend_alpha, 128);
             kit_draw_picture(0, 0, full, 0);
             kit_set_blend(kit_blend_none, 0);
         },
         320, 0xFF808080},
        {"the whole screen, opaque", [&] { kit_draw_picture(0, 0, full, 0); }, 320, white},
    };
    for (const Case& c : cases) {
        kit_clear_screen();
        kit_draw_picture(0, 0, full, 0);
        kit_flip();
        kit_clear_screen();
        c.draw();
        EXPECT_EQ(pixel(c.x, 240), c.expect) << c.what;
        kit_flip();
    }
    for (int h : {full, narrow, holes}) kit_release_picture(h);
}

// A translucent picture drawn stretched to the same size again is drawn from
// a copy stretched once: every pixel as SDL stretched and blended it the
// first time, at every opacity and size.
TEST_F(SdlKit, StretchedPictureDrawnAgainKeepsItsPixels) {
    const int art = kit_load_picture(write_png("stretch_art", 64, 40, varied).c_str());
    const int under = kit_load_picture(write_png("stretch_ground", 640, 480, ground).c_str());
    ASSERT_GT(art, 0);
    ASSERT_GT(under, 0);
    struct Case {
        int opacity, x, w, h;
        int copies;  // pictures holding a stretched copy after the frames
    };
    const Case cases[] = {{15, 100, 64, 39, 1},  {128, 100, 50, 33, 1}, {200, 100, 91, 57, 1},
                          {1, 100, 128, 80, 1},  {255, 100, 64, 39, 0}, {128, -37, 91, 57, 0},
                          {128, 590, 91, 57, 0}};
    // Only SDL's software renderer steps a stretched blend pixel by pixel;
    // a GPU renderer (Windows' Direct3D under wine) stretches as it draws and
    // gets no copy, but must keep its pixels all the same.
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(sdl_renderer(), &info), 0);
    const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    for (const Case& c : cases) {
        std::vector<uint32_t> first, px;
        for (int frame = 0; frame < 3; ++frame) {
            kit_clear_screen();
            kit_draw_picture(0, 0, under, 0);
            kit_set_blend(kit_blend_alpha, c.opacity);
            ASSERT_EQ(kit_draw_picture_stretched(c.x, 100, c.x + c.w, 100 + c.h, art, 1), 0);
            kit_set_blend(kit_blend_none, 0);
            ASSERT_TRUE(sdl_read_back_buffer(px));
            if (frame == 0)
                first = px;
            else
                EXPECT_EQ(differing(px, first), 0) << "opacity " << c.opacity << ", frame " << frame;
            kit_flip();
        }
        EXPECT_EQ(sdl_stretched_copies(), software ? c.copies : 0) << "opacity " << c.opacity;
    }
    kit_release_picture(art);
    kit_release_picture(under);
    EXPECT_EQ(sdl_stretched_copies(), 0);
}

// A picture's pixels are SDL's own conversion of the file to ARGB, whether
// the kit converts it in place (a PNG with alpha) or not: drawn the same way
// beside SDL's, it looks the same to the pixel.
TEST_F(SdlKit, PicturesHoldWhatSdlConvertsTheirFilesTo) {
    const std::string png = write_png("converted", 64, 40, varied);
    const int h = kit_load_picture(png.c_str());
    ASSERT_GT(h, 0);
    ASSERT_EQ(kit_draw_picture(0, 0, h, 1), 0);
    SDL_Surface* raw = IMG_Load(kit::cp932_to_utf8(png.c_str()).c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ABGR8888));  // the path converted in place
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_renderer(), argb);
    ASSERT_NE(t, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    const SDL_Rect at{100, 0, 64, 40};
    SDL_RenderCopy(sdl_renderer(), t, nullptr, &at);
    std::vector<uint32_t> px;
    ASSERT_TRUE(sdl_read_back_buffer(px));
    int differ = 0, lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            differ += px[y * 640 + x] != px[y * 640 + 100 + x];
            lit += (px[y * 640 + x] & 0xFFFFFF) != 0;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 64 * 40 / 2);
    SDL_DestroyTexture(t);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(raw);
    kit_release_picture(h);
}

TEST_F(SdlKit, CellsAreCutLeftToRightTopRowFirst) {
    // 2 x 2 cells of 4 x 4, each a different colour.
    const uint32_t colours[4] = {red, blue, white, 0xFF00FF00};
    const std::string path = write_png("セル", 8, 8, [&](int x, int y) { return colours[(y / 4) * 2 + x / 4]; });
    int handles[4] = {0, 0, 0, 0};
    ASSERT_EQ(kit_load_picture_cells(path.c_str(), 4, 2, 2, 4, 4, handles), 0);
    for (int k = 0; k < 4; ++k) {
        int w = 0, h = 0;
        ASSERT_EQ(kit_picture_size(handles[k], &w, &h), 0);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 4);
        kit_draw_picture(10 + 10 * k, 300, handles[k], 1);
        EXPECT_EQ(pixel(11 + 10 * k, 301), colours[k]) << "cell " << k;
    }
    int untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(kit_load_picture_cells(path.c_str(), 4, 4, 2, 4, 4, untouched), -1);  // too small
    EXPECT_EQ(untouched[0], 7);
}

TEST_F(SdlKit, InvalidHandlesAndMissingFilesDoNothing) {
    EXPECT_EQ(kit_load_picture(kit::utf8_to_cp932("/nonexistent/ない.png").c_str()), -1);
    // Only PNG and JPEG are decoded: a file claiming another format is refused
    // (this one, found by fuzzing, makes SDL_image's XCF loader ask for terabytes).
    EXPECT_EQ(kit_load_picture("../fuzz/regressions/fuzz_picture/xcf_header_asks_for_terabytes.bin"), -1);
    int cells[8] = {0};
    EXPECT_EQ(kit_load_picture_cells("/nonexistent.png", 8, 4, 2, 96, 96, cells), -1);
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(kit_draw_picture(0, 0, -1, 1), -1);
    EXPECT_EQ(kit_draw_picture_stretched(0, 0, 10, 10, -1, 1), -1);
    EXPECT_EQ(kit_draw_picture_mirrored(0, 0, 12345, 1), -1);
    EXPECT_EQ(kit_play_sound(-1, kit_play_once, 1), -1);
    EXPECT_EQ(kit_stop_sound(-1), -1);
    EXPECT_EQ(kit_set_sound_loop_ms(0, -1), -1);
    EXPECT_EQ(pixel(0, 0), black);
}

// Music whose file is deleted while the game runs, as the game switches
// tracks (the one before stops, the next starts): one line names the file
// the first time, none after however often it is asked for, the track
// before stays stopped and the game draws on.
TEST_F(SdlKit, MusicWhoseFileWentAwayIsNamedOnceAndTheGamePlaysOn) {
    const std::string battle = "/tmp/harmoa_kit_戦闘.ogg", title = "/tmp/harmoa_kit_タイトル.ogg";
    write_file(battle, make_ogg(tone(22050, 44100), 44100, 2));
    write_file(title, make_ogg(tone(22050, 44100), 44100, 2));
    const int b = kit_load_sound(kit::utf8_to_cp932(battle).c_str(), 3);
    const int t = kit_load_sound(kit::utf8_to_cp932(title).c_str(), 3);
    ASSERT_GT(b, 0);
    ASSERT_GT(t, 0);
    ASSERT_EQ(kit_play_sound(t, kit_play_loop, 1), 0);
    ASSERT_EQ(kit_stop_sound(t), 0);
    ASSERT_EQ(kit_play_sound(b, kit_play_loop, 1), 0);
    // Windows keeps a file the game holds open from being deleted, so
    // there a track cannot go away under the game.
    if (std::remove(title.c_str()) != 0) GTEST_SKIP() << "the open track cannot be deleted here";

    testing::internal::CaptureStderr();
    EXPECT_EQ(kit_stop_sound(b), 0);
    EXPECT_EQ(kit_play_sound(t, kit_play_loop, 1), -1);
    for (int again = 0; again < 3; ++again) EXPECT_EQ(kit_play_sound(t, kit_play_loop, 1), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot play sound " + title + ": cannot open the file"), std::string::npos) << err;
    EXPECT_FALSE(sdlkit::backend().mixer.is_playing(b));
    EXPECT_FALSE(sdlkit::backend().mixer.is_playing(t));
    kit_draw_text(200, 200, kit_colour(255, 255, 255), "%s", "WWWW");
    std::vector<uint32_t> px;
    ASSERT_TRUE(sdl_read_back_buffer(px));
    int lit = 0;
    for (int y = 200; y < 216; ++y)
        for (int x = 200; x < 232; ++x) lit += (px[y * 640 + x] | 0xFF000000u) == white;
    EXPECT_GT(lit, 0);
    kit_release_sound(b);
    kit_release_sound(t);
    std::remove(battle.c_str());
}

// A PNG signature and an IHDR chunk claiming w x h, and nothing after it:
// what a damaged or hostile file can look like to the decoder.
std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
    for (uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);  // depth, RGBA, methods, CRC
    return b;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> b;
    if (FILE* f = kit::open_file(path, "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return b;
}

// The game's pictures are at most screen-sized; a picture claiming a side
// over 2048 pixels is refused from its header, before a decoder allocates
// for it (under the sanitizers, the gigabytes these claim would abort the
// run), and the refusal names the size.
TEST_F(SdlKit, PicturesClaimingAHugeSideAreRefusedFromTheirHeader) {
    const std::string reg = "../fuzz/regressions/fuzz_picture/";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"PNG header claiming 100000 x 100000", png_header_only(100000, 100000), "100000x100000 is too large"},
        {"PNG header claiming 2049 x 1", png_header_only(2049, 1), "2049x1 is too large"},
        {"PNG header claiming 0xFFFFFFFF wide", png_header_only(0xFFFFFFFFu, 1), "4294967295x1 is too large"},
        {"JPEG claiming 65280 x 22548", file_bytes(reg + "oom_jpeg_header_65280x22548.jpg"), "65280x22548 is too large"},
        {"PNG strip 4 x 32768", file_bytes(reg + "segv_sdl_stretch_4x32768.png"), "4x32768 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        testing::internal::CaptureStderr();
        const int h = sdl_load_picture_memory(c.bytes.data(), c.bytes.size());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h, -1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The largest side accepted, either way round.
    for (auto [w, h] : {std::pair{2048, 1}, std::pair{1, 2048}}) {
        const std::string path = write_png("縁" + std::to_string(w), w, h, [](int, int) { return red; });
        const int handle = kit_load_picture(path.c_str());
        ASSERT_GE(handle, 0) << w << "x" << h;
        int pw = 0, ph = 0;
        EXPECT_EQ(kit_picture_size(handle, &pw, &ph), 0);
        EXPECT_EQ(pw, w);
        EXPECT_EQ(ph, h);
        kit_release_picture(handle);
    }
}

// The decoder reads through a reader that cannot report a short read, so a
// chunk whose length runs past the end of the file would have it checksum
// whatever the length claims (up to 2 GB) before failing: such a file is
// refused from its chunk lengths. One whose chunks all fit still loads, with
// or without bytes after its end.
TEST_F(SdlKit, PngWhoseChunkRunsPastTheEndIsRefused) {
    const std::vector<uint8_t> whole = file_bytes(write_png("chunks", 16, 16, [](int x, int) { return x < 8 ? red : blue; }));
    ASSERT_GT(whole.size(), 60u);
    const size_t idat = std::search(whole.begin(), whole.end(), std::begin("IDAT"), std::end("IDAT") - 1) - whole.begin() - 4;
    ASSERT_LT(idat, whole.size());

    std::vector<uint8_t> huge_text(whole.begin(), whole.begin() + 33);  // signature, IHDR
    for (uint8_t v : std::initializer_list<uint8_t>{0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'}) huge_text.push_back(v);
    huge_text.insert(huge_text.end(), whole.begin() + 33, whole.end());
    std::vector<uint8_t> trailing = whole;
    trailing.insert(trailing.end(), 100, 0xAB);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"bytes after IEND", trailing, true},
        {"a tEXt chunk claiming 2 GB", huge_text, false},
        {"cut inside IDAT", std::vector<uint8_t>(whole.begin(), whole.begin() + idat + 12), false},
        {"cut before IEND's checksum", std::vector<uint8_t>(whole.begin(), whole.end() - 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const int h = sdl_load_picture_memory(c.bytes.data(), c.bytes.size());
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.loads) {
            ASSERT_GE(h, 0) << err;
            EXPECT_EQ(err, "");
            kit_draw_picture(0, 0, h, 1);
            EXPECT_EQ(pixel(1, 1), red);
            EXPECT_EQ(pixel(9, 1), blue);
            kit_release_picture(h);
        } else {
            EXPECT_EQ(h, -1);
            EXPECT_NE(err.find("cut short"), std::string::npos) << err;
        }
    }
}

// libjpeg reads past bytes that are no marker (with a warning) and past a
// stuffed 0xFF 0x00, where SDL_image's format check sees segments, so a
// frame header can hide behind them; the header check must find it there
// and hold it to the side limit before the decoder allocates for it.
TEST_F(SdlKit, JpegFrameHeaderBehindStrayBytesIsFoundAndHeldToTheLimit) {
    const std::vector<uint8_t> tiny = file_bytes("../fuzz/seeds/fuzz_picture/tiny.jpg");
    ASSERT_GT(tiny.size(), 170u);
    const uint8_t sof0[2] = {0xFF, 0xC0};
    const size_t sof = std::search(tiny.begin(), tiny.end(), std::begin(sof0), std::end(sof0)) - tiny.begin();
    ASSERT_LT(sof + 9, tiny.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> after_soi;
    };
    const Case cases[] = {
        // TEM has no length for libjpeg; SDL_image reads one and skips 0xAA 0xBB.
        {"TEM, then stray bytes", {0xFF, 0x01, 0x00, 0x04, 0xAA, 0xBB}},
        {"a stuffed zero, then stray bytes", {0xFF, 0x00, 0x00, 0x04, 0xAA, 0xBB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(tiny.begin(), tiny.begin() + 2);
        bytes.insert(bytes.end(), c.after_soi.begin(), c.after_soi.end());
        bytes.insert(bytes.end(), tiny.begin() + 2, tiny.end());
        const size_t at = sof + c.after_soi.size();

        // The decoder does read past them: the picture loads, at the size
        // the check read.
        const kit::PictureHeader header = kit::check_picture_header(bytes.data(), bytes.size());
        EXPECT_EQ(header.refusal, "");
        EXPECT_TRUE(header.size_known);
        EXPECT_EQ(header.w, 9);
        EXPECT_EQ(header.h, 7);
        testing::internal::CaptureStderr();
        const int h = sdl_load_picture_memory(bytes.data(), bytes.size());
        testing::internal::GetCapturedStderr();
        ASSERT_GE(h, 0);
        int w = 0, ht = 0;
        EXPECT_EQ(kit_picture_size(h, &w, &ht), 0);
        EXPECT_EQ(w, 9);
        EXPECT_EQ(ht, 7);
        kit_release_picture(h);

        // The same frame header claiming 23812 x 8283 is refused from it.
        const uint8_t claim[4] = {0x20, 0x5B, 0x5D, 0x04};  // height, width
        std::copy(std::begin(claim), std::end(claim), bytes.begin() + at + 5);
        EXPECT_EQ(kit::check_picture_header(bytes.data(), bytes.size()).refusal, "23812x8283 is too large");
    }
    // As the fuzzer found it: a TEM, then stray bytes, then a second APP0 and
    // a frame header claiming 23812 x 8283.
    const std::vector<uint8_t> found = file_bytes("../fuzz/regressions/fuzz_picture_decode/oom_jpeg_frame_header_behind_stray_bytes.jpg");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(kit::check_picture_header(found.data(), found.size()).refusal, "23812x8283 is too large");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sdl_load_picture_memory(found.data(), found.size()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("23812x8283 is too large"), std::string::npos) << err;
}

// libjpeg passes over the whole picture for every scan, so a file of many
// tiny scans kept it busy for minutes: more scans than any encoder writes
// are refused from the bytes, with one line; up to the limit the check
// leaves the file to the decoder.
TEST_F(SdlKit, JpegOfMoreScansThanTheLimitIsRefused) {
    const std::vector<uint8_t> tiny = file_bytes("../fuzz/seeds/fuzz_picture/tiny.jpg");
    const uint8_t sos_marker[2] = {0xFF, 0xDA};
    const auto sos = std::search(tiny.begin(), tiny.end(), std::begin(sos_marker), std::end(sos_marker));
    ASSERT_NE(sos, tiny.end());
    ASSERT_GE(tiny.size(), 2u);
    // The scan (its header and coded data) repeated before the end marker.
    auto with_scans = [&](int scans) {
        std::vector<uint8_t> out(tiny.begin(), sos);
        for (int i = 0; i < scans; ++i) out.insert(out.end(), sos, tiny.end() - 2);
        out.insert(out.end(), tiny.end() - 2, tiny.end());
        return out;
    };
    const std::vector<uint8_t> at_limit = with_scans(kit::max_jpeg_scans);
    EXPECT_EQ(kit::check_picture_header(at_limit.data(), at_limit.size()).refusal, "");
    const std::vector<uint8_t> over = with_scans(kit::max_jpeg_scans + 1);
    EXPECT_EQ(kit::check_picture_header(over.data(), over.size()).refusal, "more than 100 scans");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sdl_load_picture_memory(over.data(), over.size()), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("more than 100 scans"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(SdlKit, JapaneseTextHasTheFontsGlyphPixels) {
    const char* line = "AハルモアB";
    kit_draw_text(100, 50, kit_colour(255, 255, 255), "%s", kit::utf8_to_cp932(line).c_str());
    std::vector<uint32_t> px;
    ASSERT_TRUE(sdl_read_back_buffer(px));

    // Rasterise the same glyphs straight from the kit's font file and
    // compare every pixel: half-width advances 8, full-width 16, no grey.
    TTF_Font* font = TTF_OpenFont(sdl_font_path(), 16);
    ASSERT_NE(font, nullptr);
    int pen = 100;
    for (char32_t cp : kit::utf8_to_codepoints(line)) {
        const int advance = cp < 0x80 ? 8 : 16;
        SDL_Surface* g = TTF_RenderGlyph32_Solid(font, cp, SDL_Color{255, 255, 255, 255});
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->w, advance);
        ASSERT_EQ(g->h, 16);
        int lit = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < advance; ++x) {
                const bool on = static_cast<const Uint8*>(g->pixels)[y * g->pitch + x] != 0;
                const uint32_t p = px[(50 + y) * 640 + pen + x] & 0xFFFFFF;
                ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << "grey pixel";
                ASSERT_EQ(p == 0xFFFFFF, on) << "glyph " << static_cast<int>(cp) << " at " << x << "," << y;
                lit += on;
            }
        EXPECT_GT(lit, 5);
        SDL_FreeSurface(g);
        pen += advance;
    }
    TTF_CloseFont(font);
    // The colour tints the glyphs.
    kit_draw_text(0, 400, kit_colour(204, 0, 0), "%s", "#");
    ASSERT_TRUE(sdl_read_back_buffer(px));
    bool tinted = false;
    for (int y = 400; y < 416; ++y)
        for (int x = 0; x < 8; ++x) tinted |= (px[y * 640 + x] & 0xFFFFFF) == 0xCC0000;
    EXPECT_TRUE(tinted);
}

TEST_F(SdlKit, EachGlyphIsRasterisedOnce) {
    const std::string sjis = kit::utf8_to_cp932("勝利ラウンド目");
    kit_draw_text(0, 0, kit_colour(255, 255, 255), "%s", sjis.c_str());
    const int after_first = sdl_cached_glyphs();
    for (int i = 0; i < 50; ++i) kit_draw_text(0, 0, kit_colour(255, 255, 255), "%s", sjis.c_str());
    EXPECT_EQ(sdl_cached_glyphs(), after_first);
}

// The atlas starts small and grows as glyphs come: glyphs rasterised before
// it grew compose lines with the same pixels after.
TEST_F(SdlKit, GlyphsKeepTheirPixelsWhenTheAtlasGrows) {
    const std::string first = kit::utf8_to_cp932("先手判定　勝利");
    auto band = [] {
        std::vector<uint32_t> px;
        EXPECT_TRUE(sdl_read_back_buffer(px));
        return std::vector<uint32_t>(px.begin() + 100 * 640, px.begin() + 116 * 640);
    };
    kit_draw_text(0, 100, kit_colour(255, 255, 255), "%s", first.c_str());
    const std::vector<uint32_t> before = band();
    ASSERT_NE(std::count(before.begin(), before.end(), white), 0);
    const int glyphs = sdl_cached_glyphs();
    // 400 kanji more, 20 to a line (CP932 0x8940 on): more than the first
    // atlas holds.
    for (int line = 0; line < 20; ++line) {
        std::string sjis;
        for (int k = 0; k < 20; ++k) {
            sjis += static_cast<char>(0x89 + line);
            sjis += static_cast<char>(0x40 + k);
        }
        kit_draw_text(0, 200, kit_colour(255, 255, 255), "%s", sjis.c_str());
    }
    EXPECT_GE(sdl_cached_glyphs(), glyphs + 300);  // grown, not started over
    for (int f = 0; f < 130; ++f) kit_flip();      // the first line is let go
    kit_clear_screen();
    kit_draw_text(0, 100, kit_colour(255, 255, 255), "%s", first.c_str());
    EXPECT_EQ(band(), before);
}

TEST_F(SdlKit, LinesAreKeptWhileDrawnAndLetGoAfter) {
    const std::string sjis = kit::utf8_to_cp932("1ラウンド目　ヨルネのターン");
    kit_draw_text(0, 0, kit_colour(255, 255, 255), "%s", sjis.c_str());
    const int kept = sdl_cached_lines();
    ASSERT_GE(kept, 1);
    for (int f = 0; f < 200; ++f) kit_draw_text(0, 0, kit_colour(255, 0, 0), "%s", sjis.c_str());
    EXPECT_EQ(sdl_cached_lines(), kept);  // one texture, whatever the colour
    for (int f = 0; f < 130; ++f) kit_flip();
    EXPECT_EQ(sdl_cached_lines(), 0);
    // However many different lines a frame draws, only so many are kept.
    for (int i = 0; i < 600; ++i) kit_draw_text(0, 0, 0, "line %d", i);
    EXPECT_LE(sdl_cached_lines(), 256);
}

// Composed lines share one texture. A frame that draws more different lines
// than it holds has it start over mid-frame; lines already drawn that frame
// keep their pixels and every line its own colour.
TEST_F(SdlKit, LinesSharingTheirTextureKeepPixelsAndColoursWhenItFillsUp) {
    const std::string a = kit::utf8_to_cp932("先手判定　ヨルネの勝利");
    const std::string b = kit::utf8_to_cp932("命中判定　ガルネアのターン");
    auto band = [&](int y0) {
        std::vector<uint32_t> px;
        EXPECT_TRUE(sdl_read_back_buffer(px));
        return std::vector<uint32_t>(px.begin() + y0 * 640, px.begin() + (y0 + 16) * 640);
    };
    for (int f = 0; f < 130; ++f) kit_flip();  // nothing cached
    kit_clear_screen();
    kit_draw_text(8, 100, kit_colour(255, 0, 0), "%s", a.c_str());
    kit_draw_text(8, 200, kit_colour(0, 0, 255), "%s", b.c_str());
    const std::vector<uint32_t> ref_a = band(100), ref_b = band(200);
    ASSERT_NE(std::count(ref_a.begin(), ref_a.end(), 0xFFFF0000u), 0) << colours_of(ref_a);
    ASSERT_NE(std::count(ref_b.begin(), ref_b.end(), 0xFF0000FFu), 0) << colours_of(ref_b);
    kit_flip();

    kit_clear_screen();
    kit_draw_text(8, 100, kit_colour(255, 0, 0), "%s", a.c_str());
    // 200 different lines of 640 pixels: three times what the texture holds.
    std::string wide;
    for (int i = 0; i < 200; ++i) {
        wide.assign(80, static_cast<char>('A' + i % 26));
        wide[0] = static_cast<char>('0' + i % 10);
        wide[1] = static_cast<char>('0' + i / 10 % 10);
        wide[2] = static_cast<char>('0' + i / 100);
        kit_draw_text(0, 300, kit_colour(255, 255, 255), "%s", wide.c_str());
    }
    kit_draw_text(8, 200, kit_colour(0, 0, 255), "%s", b.c_str());
    EXPECT_EQ(band(100), ref_a);
    EXPECT_EQ(band(200), ref_b);
    EXPECT_LE(sdl_cached_lines(), 256);
    // The last wide line, from the texture, as it looks composed afresh.
    kit_clear_screen();
    kit_draw_text(0, 300, kit_colour(255, 255, 255), "%s", wide.c_str());
    const std::vector<uint32_t> last = band(300);
    ASSERT_NE(std::count(last.begin(), last.end(), 0xFFFFFFFFu), 0);
    for (int f = 0; f < 130; ++f) kit_flip();
    kit_clear_screen();
    kit_draw_text(0, 300, kit_colour(255, 255, 255), "%s", wide.c_str());
    EXPECT_EQ(band(300), last);
}

TEST_F(SdlKit, FlipAndMessagesKeepTheLoopGoing) {
    EXPECT_EQ(kit_process_messages(), 0);
    EXPECT_EQ(kit_flip(), 0);
    EXPECT_EQ(kit_clear_screen(), 0);
    char keys[256];
    for (char& k : keys) k = 9;
    kit_read_keyboard(keys);
    for (char k : keys) EXPECT_EQ(k, 0);
    EXPECT_EQ(kit_read_joypad(2), 0);
    for (int n : {0, 1, 5, 100}) {
        const int v = kit_random(n);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, n);
    }
}

TEST_F(SdlKit, AKeyTappedWithinOneFrameIsSeenOnce) {
    sdl_tap_key(SDL_SCANCODE_Z);  // down and up before the frame reads them
    ASSERT_EQ(kit_process_messages(), 0);
    char keys[256];
    kit_read_keyboard(keys);
    EXPECT_EQ(keys[0x2C], 1);
    EXPECT_EQ(keys[0x2D], 0);
    ASSERT_EQ(kit_process_messages(), 0);
    kit_read_keyboard(keys);
    EXPECT_EQ(keys[0x2C], 0);
}

// A source put in the kit's seam takes the place of this keyboard and pad,
// and of the dice; when it goes, the keyboard and the kit's dice are back.
TEST_F(SdlKit, ASourceInTheSeamTakesThePlaceOfTheKeyboardAndTheDice) {
    struct Fixed : kit::InputSource, kit::DiceSource {
        kit::FrameInput read(int frame) override {
            frames.push_back(frame);
            kit::FrameInput in;
            in.keys[0x2D] = 1;  // X
            in.pad = 1u << 5;
            return in;
        }
        int roll(int n) override { return n + 3; }  // out of range: held to n
        std::vector<int> frames;
    } fixed;
    EXPECT_EQ(kit_set_input_source(&fixed), nullptr);
    EXPECT_EQ(kit_set_dice_source(&fixed), nullptr);
    sdl_tap_key(SDL_SCANCODE_Z);  // this keyboard's key is not what the game reads
    ASSERT_EQ(kit_process_messages(), 0);
    char keys[256];
    kit_read_keyboard(keys);
    EXPECT_EQ(keys[0x2D], 1);
    EXPECT_EQ(keys[0x2C], 0);
    EXPECT_EQ(kit_read_joypad(1), 1 << 5);
    EXPECT_EQ(kit_read_joypad(2), 0);
    EXPECT_EQ(kit_random(5), 5);
    EXPECT_EQ(fixed.frames.size(), 1u);  // once for the pass, keys and pad alike

    EXPECT_EQ(kit_set_input_source(nullptr), &fixed);
    EXPECT_EQ(kit_set_dice_source(nullptr), &fixed);
    sdl_push_random(2);
    EXPECT_EQ(kit_random(5), 2);
    sdl_tap_key(SDL_SCANCODE_Z);
    ASSERT_EQ(kit_process_messages(), 0);
    kit_read_keyboard(keys);
    EXPECT_EQ(keys[0x2C], 1);
    EXPECT_EQ(keys[0x2D], 0);
    EXPECT_EQ(kit_read_joypad(1), 0);  // no pad on the dummy driver
}

TEST_F(SdlKit, FullscreenToggleNeverReachesTheGame) {
    struct Case {
        const char* name;
        SDL_Scancode key;
        Uint16 mod;
        int dik;
        bool toggles;
    } cases[] = {
        {"F11", SDL_SCANCODE_F11, KMOD_NONE, 0x57, true},
        {"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT, 0x1C, true},
        {"Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, 0x9C, true},
        {"Enter alone is a key", SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C, false},
    };
    SDL_Window* w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Uint32 before = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = 1;
        e.key.keysym.scancode = c.key;
        e.key.keysym.mod = c.mod;
        SDL_PushEvent(&e);
        ASSERT_EQ(kit_process_messages(), 0);
        char keys[256];
        kit_read_keyboard(keys);
        EXPECT_EQ(keys[c.dik], c.toggles ? 0 : 1);
        const Uint32 after = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        EXPECT_EQ(after != before, c.toggles);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        ASSERT_EQ(kit_process_messages(), 0);
        kit_read_keyboard(keys);
        EXPECT_EQ(keys[c.dik], 0);
    }
}

// What is not a regular file, or is far larger than any of the game's files,
// is refused before it is opened: a FIFO would block the open for ever, and a
// huge file would hold the frame up and take its size in memory. Each case
// comes back with -1 (a FIFO that were opened would hang the test).
TEST_F(SdlKit, OnlyRegularFilesOfSaneSizeAreOpened) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("harmoa_refuse_" + std::to_string(kit::start_seed()));
    fs::create_directories(dir / "a folder.png");
    // Headers that claim the right kind, then sparse bytes up to just past the limit.
    auto sparse = [&](const char* name, std::vector<uint8_t> head, long long size) {
        const fs::path p = dir / name;
        write_file(p.string(), head);
        fs::resize_file(p, static_cast<uintmax_t>(size));
        return p.string();
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S'};
    struct Case {
        std::string path;
        bool picture;
    };
    std::vector<Case> cases = {
        {(dir / "a folder.png").string(), true},
        {sparse("huge.png", png, kit::max_picture_bytes + 1), true},
        {sparse("huge.wav", wav, kit::max_wav_bytes + 1), false},
        {sparse("huge.ogg", ogg, kit::max_ogg_bytes + 1), false},
    };
#ifndef _WIN32
    for (const char* fifo : {"fifo.png", "fifo.ogg"}) {
        ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
        cases.push_back({(dir / fifo).string(), fifo[5] == 'p'});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string sjis = kit::utf8_to_cp932(c.path);
        EXPECT_EQ(c.picture ? kit_load_picture(sjis.c_str()) : kit_load_sound(sjis.c_str(), 3), -1);
    }
    fs::remove_all(dir);
}

// ImageMagick writes a CMYK JPEG with Adobe's marker, its inks stored
// inverted (and here as YCCK, which libjpeg turns back into CMYK). Four
// blocks of known colours, each 8x8 so that no block bleeds into the next:
// drawn, each shows the colour it was made from, opaque even where the
// picture's transparency is honoured (the fourth ink once came out as alpha).
TEST_F(SdlKit, CmykJpegIsDrawnInTheColoursItPrints) {
    const std::string path = "kit/fixtures/cmyk_adobe.jpg";
    const std::vector<uint8_t> bytes = file_bytes(path);
    const kit::PictureHeader facts = kit::check_picture_header(bytes.data(), bytes.size());
    ASSERT_EQ(facts.jpeg_components, 4);
    ASSERT_TRUE(facts.adobe);
    const uint32_t made_from[] = {0x2B242B, 0xC81E28, 0xFAF078, 0x143CDC};
    const int under = kit_load_picture(write_png("cmyk_ground", 640, 480, [](int, int) { return red; }).c_str());
    const int art = kit_load_picture(path.c_str());
    ASSERT_GT(art, 0);
    for (int transparent : {0, 1}) {
        kit_draw_picture(0, 0, under, 0);
        kit_draw_picture(100, 100, art, transparent);
        for (int block = 0; block < 4; ++block) {
            const uint32_t got = pixel(100 + 8 * block + 4, 104);
            for (int shift : {16, 8, 0}) {
                const int want = static_cast<int>(made_from[block] >> shift & 0xFF);
                const int have = static_cast<int>(got >> shift & 0xFF);
                EXPECT_NEAR(have, want, 3) << "block " << block << " transparent " << transparent << ": "
                                           << colours_of({got});
            }
        }
    }
    kit_release_picture(art);
    kit_release_picture(under);
}

// The font is judged as a data file is before it is opened: a FIFO in its
// place held the start for ever, with no window and no word. Candidates not
// there are passed over in silence; one refused is named if none is taken.
TEST(SdlKitFont, OnlyARegularReadableFaceWithinTheLimitIsOpened) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("harmoa_font_" + std::to_string(kit::start_seed()));
    fs::create_directories(dir / "folder.otf");
    const std::string real = sdl_font_path();
    ASSERT_FALSE(real.empty());
    const std::string huge = (dir / "huge.otf").string();
    write_file(huge, {'O', 'T', 'T', 'O'});
    fs::resize_file(huge, static_cast<uintmax_t>(kit::max_font_bytes + 1));
    const std::string missing = (dir / "missing.otf").string();
    const std::string folder = (dir / "folder.otf").string();
    struct Case {
        std::vector<std::string> candidates;
        std::string taken;
        std::string refusal;  // a part of the line, or empty for none
    };
    std::vector<Case> cases = {
        {{missing, real}, real, ""},
        {{folder, real}, real, ""},
        {{huge, missing}, "", "cannot use the font " + huge + ": larger than"},
        {{missing, folder, huge}, "", "cannot use the font " + folder + ": not a regular file"},
        {{missing}, "", ""},
    };
#ifndef _WIN32
    const std::string fifo = (dir / "fifo.otf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({{fifo, real}, real, ""});
    cases.push_back({{fifo}, "", "cannot use the font " + fifo + ": not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidates.front());
        std::string refusal;
        EXPECT_EQ(sdlkit::pick_font(c.candidates, &refusal), c.taken);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
        }
    }
    fs::remove_all(dir);
}

// A copy of the game's face whose glyph outlines past the first eighth of
// its CFF table are overwritten: every character is still in its map, the
// Latin letters early in the table still draw, the kana and kanji do not.
std::string spoilt_font() {
    std::vector<uint8_t> font = file_bytes(sdl_font_path());
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(font[at]) << 24 | static_cast<uint32_t>(font[at + 1]) << 16 |
               static_cast<uint32_t>(font[at + 2]) << 8 | font[at + 3];
    };
    const size_t tables = static_cast<size_t>(font[4] << 8 | font[5]);
    for (size_t t = 0; t < tables; ++t) {
        const size_t entry = 12 + 16 * t;
        if (std::string(font.begin() + entry, font.begin() + entry + 4) != "CFF ") continue;
        const size_t at = be32(entry + 8), size = be32(entry + 12);
        std::fill(font.begin() + at + size / 8, font.begin() + at + size, 0xFF);
        const std::string path = "/tmp/harmoa_kit_spoilt_face.otf";
        write_file(path, font);
        return path;
    }
    return std::string();
}

TEST_F(SdlKit, AFaceThatCannotLoadItsGlyphsIsNamedOnce) {
    const std::string path = spoilt_font();
    ASSERT_FALSE(path.empty());
    sdlkit::TextAtlas atlas;
    ASSERT_TRUE(atlas.open(sdl_renderer(), path));
    testing::internal::CaptureStderr();
    // Latin letters still draw; the Japanese lines, different glyphs each,
    // are blank, and the face is named at the first of them only.
    atlas.draw(0, 0, "Harmoa", false, SDL_Color{255, 255, 255, 255}, 255);
    const std::string latin = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    for (const char* line : {"ハルモア", "対人戦", "同値により振り直し"})
        atlas.draw(0, 16, line, false, SDL_Color{255, 255, 255, 255}, 255);
    const std::string err = testing::internal::GetCapturedStderr();
    atlas.close();
    EXPECT_EQ(latin, "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("the font " + path + " cannot load its glyph for U+30CF"), std::string::npos) << err;
    // The game's own face draws the same lines without a word.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(atlas.open(sdl_renderer(), sdl_font_path()));
    for (const char* line : {"ハルモア", "対人戦", "同値により振り直し"})
        atlas.draw(0, 16, line, false, SDL_Color{255, 255, 255, 255}, 255);
    atlas.close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

#ifndef _WIN32
// With every descriptor the process may have in use (`ulimit -n 10`), a
// picture that is there cannot be opened: the line says why.
TEST_F(SdlKit, APictureThatCannotBeOpenedIsNamedWithTheReason) {
    const std::string path = write_png("descriptors", 4, 4, [](int, int) { return blue; });
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // Captured first: the capture itself needs a descriptor.
    testing::internal::CaptureStderr();
    std::vector<int> held;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) {
        held.push_back(fd);
        if (held.size() == 1) {
            // No higher than the descriptors in use now, and a few more.
            rlimit fewer = before;
            fewer.rlim_cur = static_cast<rlim_t>(fd + 4);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &fewer), 0);
        }
    }
    const int h = kit_load_picture(path.c_str());
    for (int fd : held) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h, -1);
    EXPECT_NE(err.find(std::string("cannot open the file: ") + std::strerror(EMFILE)), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // With the descriptors back, the same file loads.
    const int again = kit_load_picture(path.c_str());
    EXPECT_GT(again, 0);
    kit_release_picture(again);
}
#endif

// The window may grow to the largest display and to what the renderer can
// draw, whichever is less, and never below the picture.
TEST(SdlWindowLimit, LargestDisplayAndRendererTextureWhicheverIsLess) {
    struct Case {
        std::vector<SDL_Rect> displays;
        int max_w, max_h;
        float scale;
        SDL_Point expect;
    } cases[] = {
        {{{0, 0, 1920, 1080}}, 0, 0, 1, {1920, 1080}},
        {{{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}}, 16384, 16384, 1, {3840, 2160}},
        {{{0, 0, 2560, 1440}, {2560, 0, 1440, 2560}}, 0, 0, 1, {2560, 1440}},
        {{{0, 0, 7680, 4320}}, 4096, 4096, 1, {4096, 4096}},
        {{{0, 0, 3840, 2160}}, 4096, 4096, 2, {2048, 2048}},
        {{{0, 0, 320, 240}}, 0, 0, 1, {640, 480}},
        {{}, 0, 0, 1, {640, 480}},
    };
    for (const Case& c : cases) {
        const SDL_Point got = sdlkit::window_limit(c.displays, c.max_w, c.max_h, c.scale);
        EXPECT_EQ(got.x, c.expect.x) << c.displays.size() << " displays, texture " << c.max_w;
        EXPECT_EQ(got.y, c.expect.y) << c.displays.size() << " displays, texture " << c.max_w;
    }
}

// Until the game names the window, it carries the game's name: the kit's
// own default is CP932, as the titles the game passes are.
TEST(SdlKitStart, TheDefaultTitleIsTheGamesName) {
    const sdlkit::Backend fresh;
    EXPECT_EQ(kit::cp932_to_utf8(fresh.title.c_str()), "ハルモア");
}

// Two starts of the real kit, one right after the other, take equally long;
// each must still seed its dice afresh.
TEST(SdlKitStart, TwoStartsRollDifferentDice) {
    std::vector<uint32_t> seeds;
    std::vector<std::vector<int>> dice;
    for (int start = 0; start < 2; ++start) {
        kit_set_window_mode(1);
        ASSERT_EQ(kit_init(), 0);
        seeds.push_back(sdl_start_seed());
        std::vector<int> rolls;
        for (int i = 0; i < 12; ++i) rolls.push_back(kit_random(5) + 1);
        dice.push_back(rolls);
        kit_shutdown();
    }
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(dice[0], dice[1]);
}

TEST(SdlViewport, IntegerScaleWhereItFitsElseAspectFit) {
    struct Case {
        int w, h;
        SDL_Rect expect;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},   {1280, 960, {0, 0, 1280, 960}}, {1920, 1080, {320, 60, 1280, 960}},
        {800, 600, {80, 60, 640, 480}}, {3840, 2160, {640, 120, 2560, 1920}},
        {320, 240, {0, 0, 320, 240}},   {500, 480, {0, 52, 500, 375}},  {640, 200, {187, 0, 266, 200}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SDL_Rect r = sdl_fit_viewport(c.w, c.h);
        EXPECT_EQ(r.x, c.expect.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expect.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expect.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expect.h) << c.w << "x" << c.h;
    }
}

}  // namespace
