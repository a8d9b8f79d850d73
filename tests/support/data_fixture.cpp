#include "data_fixture.h"

#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "audio_fixtures.h"

namespace {

const char* const names[] = {"ヨルネ", "タルカ", "ソウビ", "シグ", "ガルネア"};

void save_picture(const std::string& path, int w, int h, uint32_t argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, argb);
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
    char tmpl[] = "/tmp/harmoa_dat_XXXXXX";
    root_ = mkdtemp(tmpl);
    for (const char* dir : {"/dat", "/dat/img", "/dat/img/board", "/dat/img/daice", "/dat/img/char", "/dat/music",
                            "/dat/se", "/run"})
        std::system(("mkdir -p '" + root_ + dir + "'").c_str());
    const auto wav = make_wav(std::vector<int16_t>(2 * 441, 1000), 44100, 2);
    const auto ogg = make_ogg(tone(4410, 44100), 44100, 2);
    for (const std::string& rel : files()) {
        const std::string p = path(rel);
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
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (chdir((root_ + "/run").c_str()) != 0) std::perror("chdir");
}

DataFixture::~DataFixture() {
    if (chdir(old_cwd_.c_str()) != 0) std::perror("chdir");
    std::system(("rm -rf '" + root_ + "'").c_str());
}

void DataFixture::remove(const std::string& rel) { std::remove(path(rel).c_str()); }

void DataFixture::corrupt(const std::string& rel) {
    std::ofstream f(path(rel), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) f.put(static_cast<char>((i * 131 + 7) & 0xFF));
}

void DataFixture::truncate(const std::string& rel) {
    std::ifstream in(path(rel), std::ios::binary);
    std::vector<char> head(40);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    in.close();
    std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
}
