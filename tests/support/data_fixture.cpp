#include "data_fixture.h"

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "audio_fixtures.h"
#include "kit/common/platform.h"

namespace fs = std::filesystem;

namespace {

const char* const names[] = {"ヨルネ", "タルカ", "ソウビ", "シグ", "ガルネア"};

void save_picture(const std::string& path, int w, int h, uint32_t argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, argb);
    // The ending picks the encoder, so a file's content agrees with its name.
    const bool jpg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    if (jpg)
        IMG_SaveJPG(s, path.c_str(), 90);
    else
        IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

}  // namespace

const std::vector<std::string>& DataFixture::files() {
    static std::vector<std::string> v = [] {
        std::vector<std::string> f = {"img/board/ハルモア.png", "img/board/ウィンドウ.png", "img/board/背景4.jpg",
                                      "img/board/背景5.jpg"};
        for (int d = 1; d <= 6; ++d) f.push_back("img/daice/" + std::to_string(d) + ".png");
        for (const char* m : {"LUV_2.ogg", "pandora.ogg", "タイトル.ogg"}) f.push_back(std::string("music/") + m);
        for (const char* e : {"サイコロ", "ピシャン", "カキーン", "爆発", "変転", "命中", "バタッ"})
            f.push_back(std::string("se/") + e + ".wav");
        for (const char* n : names) f.push_back(std::string("img/char/") + n + ".png");
        for (const char* n : names) f.push_back(std::string("img/char/カットイン") + n + ".png");
        return f;
    }();
    return v;
}

DataFixture::DataFixture() {
    // A folder of its own under the system's temporary folder (std::filesystem
    // rather than POSIX calls, so the Windows build of the tests runs it too).
    std::random_device entropy;
    // create_directory returns false when the name is already taken, and the loop then draws
    // another number; other failures throw.
    for (;;) {
        const fs::path candidate = fs::temp_directory_path() / ("harmoa_dat_" + std::to_string(entropy()));
        if (fs::create_directory(candidate)) {
            root_ = candidate.generic_u8string();
            break;
        }
    }
    for (const char* dir : {"/dat/img/board", "/dat/img/daice", "/dat/img/char", "/dat/music", "/dat/se", "/run"})
        fs::create_directories(fs::u8path(root_ + dir));
    // Ten milliseconds of WAV and a tenth of a second of Ogg, each made once and written to every
    // path of its kind.
    const auto wav = make_wav(std::vector<int16_t>(2 * 441, 1000), 44100, 2);
    const auto ogg = make_ogg(tone(4410, 44100), 44100, 2);
    for (const std::string& rel : files()) {
        const std::string p = path(rel);
        // rfind with position 0 is a test for a prefix. The カットイン branch must come before the
        // plain "img/char/" one, which would match those paths too.
        if (rel.rfind("music/", 0) == 0)
            write_file(p, ogg);
        else if (rel.rfind("se/", 0) == 0)
            write_file(p, wav);
        else if (rel.rfind("img/char/カットイン", 0) == 0)
            save_picture(p, 320, 80, 0xFF8040C0);
        else if (rel.rfind("img/char/", 0) == 0)
            save_picture(p, 384, 192, 0x80FFFFFF);
        else
            save_picture(p, 64, 48, 0xFF204060);
    }
    // The working directory belongs to the whole process, so the old one is kept for the
    // destructor to restore.
    old_cwd_ = fs::current_path().u8string();
    fs::current_path(fs::u8path(root_ + "/run"));
}

DataFixture::~DataFixture() {
    std::error_code ec;
    // The folder is left before it is deleted, since Windows does not remove a current directory.
    // The error codes keep the destructor from throwing.
    fs::current_path(fs::u8path(old_cwd_), ec);
    fs::remove_all(fs::u8path(root_), ec);
}

void DataFixture::remove(const std::string& rel) {
    std::error_code ec;
    fs::remove(fs::u8path(path(rel)), ec);
}

void DataFixture::corrupt(const std::string& rel) {
    std::vector<uint8_t> garbage(4096);
    // A fixed pattern, 7, 138, 13 and so on, so every run meets the same bytes.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
    write_file(path(rel), garbage);
}

void DataFixture::truncate(const std::string& rel) {
    // Forty bytes end a WAV from make_wav just before its data size. The head is read before
    // write_file empties the file, and a shorter file keeps what it had.
    std::vector<uint8_t> head(40);
    size_t got = 0;
    if (FILE* in = kit::open_file(path(rel), "rb")) {
        got = std::fread(head.data(), 1, head.size(), in);
        std::fclose(in);
    }
    head.resize(got);
    write_file(path(rel), head);
}
