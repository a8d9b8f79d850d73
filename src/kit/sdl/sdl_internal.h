// State shared by the files of the SDL backend.
#pragma once

#include <atomic>

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../audio/mixer.h"
#include "../common/kit_common.h"
#include "../common/frame_grid.h"
#include "../common/seam.h"

namespace sdlkit {

enum : int { screen_w = 640, screen_h = 480 };

// Where the 640x480 picture lands in a window of the given pixel size:
// the largest whole multiple that fits, else the largest fraction that
// keeps the aspect; centred, the rest black.
SDL_Rect fit_viewport(int window_w, int window_h);
// The largest window, in the window's own units, whose picture can be drawn:
// no larger than the largest display (by area), nor than the renderer's
// largest texture (0 for none) at the window's pixels per unit
// (pixel_scale), nor smaller than the picture. A window 32767 pixels square
// (a resize no window manager refused) had the software rasteriser ask
// for 4 GB and crash, and one of 10000 drew at 5 frames a second.
SDL_Point window_limit(const std::vector<SDL_Rect>& displays, int max_texture_w, int max_texture_h,
                       float pixel_scale);
// The game's face: the one that travels with the game where the platform
// has one, else where Debian's fonts-unifont puts it; empty when there is
// none, with *refusal (when given) saying why the first one there was not
// taken, or left empty when none was there.
std::string find_font(std::string* refusal = nullptr);
// The first of the candidates that is there, a regular file within the
// size limit and readable; the same otherwise.
std::string pick_font(const std::vector<std::string>& candidates, std::string* refusal);

// Glyphs are rasterised once, white on transparent, into one atlas and
// tinted per draw. The game draws the same lines frame after frame, so each
// line is composed from the atlas once and then costs one copy per frame;
// lines not drawn for a while are let go. Composed lines share one texture,
// packed in rows: on a GPU driver switching textures between copies costs
// far more than the copies (Mesa's software GL: ~60 us a switch, ~4 us a
// copy), and a screen of text is then one texture's copies.
class TextAtlas {
public:
    bool open(SDL_Renderer* r, const std::string& font_path);
    void close();
    // Draws text with its top-left corner at (x, y): CP932 bytes (the
    // game's) or UTF-8 (the kit's own log). Lines are cached by their bytes,
    // so a line drawn again costs neither conversion nor composing.
    void draw(int x, int y, const char* text, bool cp932, SDL_Color colour, int opacity);
    // Called once per shown frame: lets go of lines no longer drawn, and
    // says how many.
    int end_frame();
    // Horizontal advance of a code point: 8 for what CP932 holds in one byte,
    // 16 for everything else, as the game's fixed pitch expects.
    static int advance(char32_t cp);
    int cached_glyphs() const { return static_cast<int>(cells_.size()); }
    int cached_lines() const { return static_cast<int>(lines_.size()); }

    enum : int { line_idle_frames = 120, max_lines = 256 };

private:
    struct Cell {
        SDL_Rect src;
        bool blank;
    };
    struct Line {
        SDL_Rect src;  // on the sheet
        long last_used;
    };
    struct Row {
        int used = 0;  // pixels from the left taken by lines, live or dropped
        int live = 0;  // lines still kept in it; none, and the row is free again
    };
    const Cell& cell(char32_t cp);
    void note_if_spoilt(char32_t cp);
    const Line* line(const std::string& key);
    void drop_line(std::unordered_map<std::string, Line>::iterator it);
    void drop_oldest_line();
    // Room on the sheet for a line w pixels wide; lines not drawn this frame,
    // then all lines, are let go when nothing is free.
    bool place(int w, SDL_Rect* at);
    int find_room(int w);
    // A new, empty sheet h pixels high; every line is let go.
    bool make_sheet(int h);
    // The atlas twice as high, its glyphs where they were; false at its
    // largest.
    bool grow_atlas();

    SDL_Renderer* renderer_ = nullptr;
    TTF_Font* font_ = nullptr;
    std::string font_path_;
    // Said once per font: a glyph its map promises could not be drawn.
    bool named_spoilt_glyph_ = false;
    SDL_Surface* atlas_ = nullptr;  // the glyphs, composed into line textures
    std::unordered_map<char32_t, Cell> cells_;
    SDL_Texture* sheet_ = nullptr;  // the composed lines
    std::vector<Row> rows_;
    std::unordered_map<std::string, Line> lines_;  // by encoding tag and bytes
    std::string key_;                               // reused, so lookups allocate nothing
    long frame_ = 0;
    int next_slot_ = 0;
    // Room for 128 glyphs at first, the loading and title screens' few
    // dozen, doubled as more come, up to 1,024, several times the two
    // hundred or so the game shows; a full atlas starts over. Small at first
    // for the same reason as the sheet below.
    enum : int { atlas_w = 512, atlas_first_h = 64, atlas_h = 512, slot = 16 };

public:
    // Rows of 1,040 pixels: 2 at first (the loading and title screens' lines
    // fill one), doubled when a frame needs more, up to 64, every line the
    // screen can show at once (30 rows of 640 pixels) twice over. Small at
    // first because the pages of a texture cost start-up time when touched,
    // a page fault for every 4 kB. Not 1,024 wide: on the software renderer,
    // pixel rows 4 KB apart share cache sets and a line's copy ran at half
    // speed. A line wider than a row is cut at the row's end, which only a
    // line starting far left of the screen could show.
    enum : int { sheet_w = 1040, sheet_first_h = 32, sheet_max_h = 1024 };
};

// The file behind a translucent picture, shared by its cells: drawn opaque
// for the first time, the file is decoded again into an alpha-free twin
// rather than keeping every picture's pixels in memory on the chance.
struct OpaqueSource {
    std::string file;
    std::shared_ptr<SDL_Texture> twin;
};

// The last size a picture was drawn stretched to, from which texture, and,
// once that size came twice in a row, the picture stretched to it (see
// draw() in sdl_pictures.cpp).
struct StretchedCopy {
    SDL_Texture* from = nullptr;
    int w = 0, h = 0;
    std::shared_ptr<SDL_Texture> tex;
};

struct Picture {
    std::shared_ptr<SDL_Texture> tex;       // the decoded file, alpha as stored
    std::shared_ptr<OpaqueSource> opaque;   // null when the picture has no translucent pixels
    SDL_Rect src;                           // the picture's part of the texture (a cell, or all)
    StretchedCopy stretched;
};

// A build without threads (WebAssembly by default): the one thread decodes
// the music ahead, at every flip and before each sound callback's mix.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define HARMOA_NO_THREADS 1
#else
#define HARMOA_NO_THREADS 0
#endif

void lock_audio(bool lock);

// This keyboard and pad 1: the backend's own source of keys.
class KeyboardAndPad : public kit::InputSource {
public:
    kit::FrameInput read(int frame) override;
};

struct Backend {
    // The program may end without the kit's shutdown: Xlib calls exit()
    // from inside a call when the display goes away. The sound device's
    // thread is stopped before the mixer it mixes with is torn down.
    ~Backend();
    // CP932, as every title the kit is given, but the kit is compiled to
    // UTF-8: the bytes of ハルモア written out.
    std::string title = "\x83\x6E\x83\x8B\x83\x82\x83\x41";
    int windowed = 1;
    bool video_up = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* back = nullptr;  // the 640x480 back buffer
    TextAtlas text;
    kit::DebugLog log;
    kit::Dice dice;
    uint32_t start_seed = 0;  // what kit_init seeded the dice with
    KeyboardAndPad keyboard;
    // Where the game's reads of keys, pad and dice go: the two above, or
    // sources put in their place.
    kit::Seam seam{keyboard, dice};
    int passes = 0;  // counted by kit_process_messages, for the keys' source
    std::unique_ptr<kit::FrameGrid> pacer;  // on the performance counter
    bool pacing = true;
    // Keys that went down since the last keyboard read, so a tap shorter
    // than a frame still reaches the game once.
    std::vector<Uint8> tapped = std::vector<Uint8>(SDL_NUM_SCANCODES, 0);
    // Keys held down for the window's own use (the fullscreen toggle): the
    // game does not see them until they are released.
    std::vector<Uint8> swallowed = std::vector<Uint8>(SDL_NUM_SCANCODES, 0);
    // Set when pictures or sounds were released; the next flip hands the
    // freed heap back to the system, so entering a mode again and again
    // leaves resident memory where it was.
    bool memory_released = false;
    bool closed = false;
    bool inactive = false;    // held in kit_process_messages until it is back
    bool unfocused = false;   // the window has not the keyboard's focus
    bool hold_while_inactive = true;  // off online (kit/online.h)
    // Lines over the picture (CP932), drawn by the kit at each flip.
    std::vector<std::string> overlay;
    bool typing = false;      // the online lobby takes text (kit/online.h)
    std::string typed;
    // The sound device (0 when there is none: the game runs silently) and
    // the mixer its callback runs, which takes the device's lock around
    // what the callback reads.
    SDL_AudioDeviceID audio_device = 0;
    // Frames the device has taken from the mixer (audio thread only writes).
    std::atomic<int64_t> frames_rendered{0};
    kit::Mixer mixer{[](bool lock) { lock_audio(lock); }};
    // Fullscreen made by the kit itself (a borderless window over the
    // display) where no window manager does it; where the window was.
    bool covering = false;
    SDL_Rect windowed_rect{0, 0, 0, 0};
    // The largest the window may be, as last given to SDL (window_limit).
    SDL_Point window_limit{0, 0};
    int opacity = 255;
    // A clear of the back buffer asked for and not yet queued: the first
    // draw of a frame is often an opaque picture over the whole screen,
    // which makes the clear (a full-screen fill) wasted work.
    bool clear_pending = false;

    std::unordered_map<int, Picture> pictures;
    int next_picture = 1;

    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
};

Backend& backend();

// Queues the clear kit_clear_screen asked for, if it is still pending;
// called before anything draws on, reads or leaves the drawing target.
void settle_clear();
// One window message: closing, focus, size, keys and pads.
void handle_event(const SDL_Event& e);
// The online layer's lines over the back buffer, and the back buffer shown
// in the window (sdl_online.cpp).
void draw_overlay();
void present_back_buffer();
void release_all_pictures();
void open_first_pad();
void close_pads();
void handle_pad_event(const SDL_Event& e);
uint32_t read_pad_bits();
bool handle_key_event(const SDL_Event& e);
void open_audio();
void close_audio();
bool audio_open();
// Writes the X11 window's legacy title (WM_NAME) as COMPOUND_TEXT; nothing
// on other video drivers.
void write_x11_title(SDL_Window* window, const std::string& utf8);
// False on X11 when no window manager that fullscreens windows is running:
// SDL's fullscreen request then goes unanswered. True everywhere else.
bool window_manager_fullscreens(SDL_Window* window);
// True when the window is on an X server through which OpenGL can only be
// Mesa's rasteriser on the CPU (no DRI3 or DRI2); false where it cannot tell.
bool x11_gl_on_cpu_only(SDL_Window* window);

}  // namespace sdlkit
