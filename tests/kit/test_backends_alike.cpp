// Built into both test programs, so the same table runs against the
// recording backend (game tests) and the real one (kit tests): a data file
// the game cannot use is refused by both, one it can is taken by both, and a
// test on the recording backend never passes a picture the game would drop.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/common/kit_common.h"
#include "kit/common/pictures.h"
#include "kit/kit.h"

namespace {

// Both test programs run this at once under ctest: each has a folder of its own.
const std::string folder =
    (std::filesystem::temp_directory_path() / ("harmoa_backends_alike_" + std::to_string(std::random_device{}())))
        .string();

std::string write_png(const std::string& name, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFF336699u);
    const std::string path = folder + "/" + name;
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return b;
}

std::string write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

}  // namespace

TEST(BothBackends, RefuseAndTakeTheSamePictures) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(kit_init(), 0);

    const std::vector<uint8_t> small = read_all(write_png("small.png", 16, 16));
    ASSERT_GT(small.size(), 40u);
    std::vector<uint8_t> cut = small;
    cut.resize(cut.size() - 20);  // the last chunks run past the end
    const std::vector<uint8_t> jpeg = read_all("../fuzz/seeds/fuzz_picture/tiny.jpg");
    ASSERT_FALSE(jpeg.empty());
    const uint8_t sos_marker[2] = {0xFF, 0xDA};
    const auto sos = std::search(jpeg.begin(), jpeg.end(), std::begin(sos_marker), std::end(sos_marker));
    std::vector<uint8_t> many_scans(jpeg.begin(), sos);
    for (int i = 0; i <= kit::max_jpeg_scans; ++i) many_scans.insert(many_scans.end(), sos, jpeg.end() - 2);
    many_scans.insert(many_scans.end(), jpeg.end() - 2, jpeg.end());

    const struct Case {
        const char* what;
        std::string path;
        bool taken;
    } cases[] = {
        {"a small PNG", folder + "/small.png", true},
        {"a JPEG", write_bytes("tiny.jpg", jpeg), true},
        {"a PNG at the side limit", write_png("limit.png", kit::max_picture_side, 2), true},
        {"a PNG 5000 wide", write_png("wide.png", 5000, 2), false},
        {"a PNG cut short", write_bytes("cut.png", cut), false},
        {"a JPEG of too many scans", write_bytes("scans.jpg", many_scans), false},
        {"an empty file", write_bytes("empty.png", {}), false},
        {"a folder", folder, false},
        {"no file", folder + "/missing.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const int h = kit_load_picture(kit::utf8_to_cp932(c.path).c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(h >= 0, c.taken) << h;
        if (h >= 0) kit_release_picture(h);
    }
    kit_shutdown();
    std::filesystem::remove_all(folder);
}
