// The real kit: window, frame pacing, text, log, keyboard and random over SDL2.
#include <SDL_image.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "../common/platform.h"
#include "../kit.h"
#include "keymap.h"
#include "sdl_internal.h"
#include "sdl_platform.h"

namespace sdlkit {

Backend& backend() {
    static Backend b;
    return b;
}

SDL_Rect fit_viewport(int window_w, int window_h) {
    if (window_w <= 0 || window_h <= 0) return SDL_Rect{0, 0, 0, 0};
    int w, h;
    const int whole = std::min(window_w / screen_w, window_h / screen_h);
    if (whole >= 1) {
        w = screen_w * whole;
        h = screen_h * whole;
    } else if (window_w * screen_h <= window_h * screen_w) {
        w = window_w;
        h = window_w * screen_h / screen_w;
    } else {
        h = window_h;
        w = window_h * screen_w / screen_h;
    }
    return SDL_Rect{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

SDL_Point window_limit(const std::vector<SDL_Rect>& displays, int max_texture_w, int max_texture_h,
                       float pixel_scale) {
    long long largest = -1;
    SDL_Point limit{screen_w, screen_h};
    for (const SDL_Rect& d : displays)
        if (static_cast<long long>(d.w) * d.h > largest) {
            largest = static_cast<long long>(d.w) * d.h;
            limit = SDL_Point{d.w, d.h};
        }
    if (pixel_scale < 1) pixel_scale = 1;
    if (max_texture_w > 0) limit.x = std::min(limit.x, static_cast<int>(max_texture_w / pixel_scale));
    if (max_texture_h > 0) limit.y = std::min(limit.y, static_cast<int>(max_texture_h / pixel_scale));
    return SDL_Point{std::max<int>(limit.x, screen_w), std::max<int>(limit.y, screen_h)};
}

namespace {

const char* const font_paths[] = {
    "/usr/share/fonts/opentype/unifont/unifont_jp.otf",
    "/usr/share/fonts/truetype/unifont/unifont_jp.ttf",
    "/usr/local/share/fonts/unifont_jp.otf",
};

bool readable(const std::string& path) {
    SDL_RWops* f = SDL_RWFromFile(path.c_str(), "rb");
    if (f) SDL_RWclose(f);
    return f != nullptr;
}

}  // namespace

std::string pick_font(const std::vector<std::string>& candidates, std::string* refusal) {
    std::string first_refusal;
    for (const std::string& path : candidates) {
        if (path.empty() || kit::file_identity(path).empty()) continue;  // not there
        // Judged as a data file is before it is opened: a FIFO in the
        // face's place would hold the open for ever, with no window yet.
        const std::string problem = kit::data_file_problem(path, kit::max_font_bytes);
        if (problem.empty() && readable(path)) return path;
        if (first_refusal.empty())
            first_refusal = "cannot use the font " + path + ": " + (problem.empty() ? SDL_GetError() : problem);
    }
    if (refusal) *refusal = first_refusal;
    return std::string();
}

std::string find_font(std::string* refusal) {
    std::vector<std::string> candidates{platform::font_beside_game()};
    candidates.insert(candidates.end(), std::begin(font_paths), std::end(font_paths));
    return pick_font(candidates, refusal);
}

namespace {

void fail(const char* what) { kit::error_line("%s", what); }

void fail_sdl(const char* what) { kit::error_line("%s: %s", what, SDL_GetError()); }

void sleep_ticks(uint64_t ticks) {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t ms = ticks * 1000 / freq;
    // SDL_Delay can overshoot by a millisecond or more; sleep short of the
    // target and let the pacer's loop spin the remainder.
    if (ms >= 2)
        SDL_Delay(static_cast<Uint32>(ms - 1));
    else
        SDL_Delay(0);
}

bool open_video() {
    Backend& b = backend();
    if (!platform::display_reachable()) return false;
    bool up;
    {
        // A display system that cannot be reached has its client library
        // say so itself before SDL tries the next (libwayland without
        // XDG_RUNTIME_DIR, then X11 plays): the kit speaks for the failure
        // that ends the game, once.
        kit::QuietStderr quiet;
        up = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (!up) {
        fail_sdl("cannot open the display");
        return false;
    }
    b.video_up = true;
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!SDL_getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
        fail("no display: SDL found only its offscreen driver");
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    Uint32 flags = platform::window_flags();
    if (!b.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    std::string title = kit::cp932_to_utf8(b.title.c_str());
    b.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen_w, screen_h,
                                flags);
    if (!b.window) {
        fail_sdl("cannot open a window");
        return false;
    }
    // Never smaller than the picture: shrunk below it, whole rows and columns
    // of the pixel art would be dropped until the menu is unreadable.
    SDL_SetWindowMinimumSize(b.window, screen_w, screen_h);
    b.renderer = platform::first_renderer(b.window);
    if (!b.renderer) b.renderer = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!b.renderer) {
        fail_sdl("cannot create a renderer");
        return false;
    }
    b.back = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, screen_w, screen_h);
    if (!b.back) {
        fail_sdl("cannot create the back buffer");
        return false;
    }
    platform::keep_window_drawable();
    // Copied to the window as it is, never blended: where it covers the
    // window, what was there before does not show through (see kit_flip).
    SDL_SetTextureBlendMode(b.back, SDL_BLENDMODE_NONE);
    // After the renderer: an OpenGL renderer has SDL make the window anew,
    // which writes the title again.
    write_x11_title(b.window, title);
    return true;
}

void draw_log() {
    Backend& b = backend();
    if (!b.log.active()) return;
    int y = 0;
    for (const std::string& line : b.log.visible_lines()) {
        b.text.draw(0, y, line.c_str(), false, SDL_Color{255, 255, 255, 255}, 255);
        y += 16;
    }
}

bool is_fullscreen_toggle(const SDL_KeyboardEvent& k) {
    const SDL_Scancode sc = k.keysym.scancode;
    return sc == SDL_SCANCODE_F11 ||
           ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT));
}

}  // namespace

// Keys: a tap shorter than a frame is latched; the fullscreen toggle is the
// window's and never reaches the game. True when the event was used up here.
bool handle_key_event(const SDL_Event& e) {
    Backend& b = backend();
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
    const int sc = e.key.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return true;
    if (e.type == SDL_KEYUP) {
        b.swallowed[sc] = 0;
        return false;
    }
    if (e.key.repeat) return b.swallowed[sc] != 0;
    if (is_fullscreen_toggle(e.key)) {
        b.swallowed[sc] = 1;
        if (b.window) platform::toggle_fullscreen();
        return true;
    }
    b.tapped[sc] = 1;
    return false;
}

namespace {

// Unfocused or minimised: keep the messages flowing but hold the game here.
void wait_while_inactive() {
    Backend& b = backend();
    SDL_Event e;
    while (b.inactive && !b.closed) {
        if (SDL_WaitEventTimeout(&e, 50)) {
            do {
                if (e.type == SDL_QUIT) b.closed = true;
                if (e.type == SDL_WINDOWEVENT &&
                    (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED)) {
                    b.inactive = false;
                    b.unfocused = false;
                }
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    platform::keep_window_drawable();
                handle_pad_event(e);
            } while (SDL_PollEvent(&e));
        }
    }
    if (b.pacer) b.pacer->reset();
}

}  // namespace

void settle_clear() {
    Backend& b = backend();
    if (!b.clear_pending) return;
    b.clear_pending = false;
    SDL_SetRenderDrawColor(b.renderer, 0, 0, 0, 255);
    SDL_RenderClear(b.renderer);
}

}  // namespace sdlkit

using sdlkit::backend;

int kit_set_window_title(const char* title) {
    backend().title = title ? title : "";
    if (backend().window) {
        const std::string utf8 = kit::cp932_to_utf8(title);
        SDL_SetWindowTitle(backend().window, utf8.c_str());
        sdlkit::write_x11_title(backend().window, utf8);
    }
    return 0;
}

int kit_set_window_mode(int windowed) {
    backend().windowed = windowed;
    return 0;
}

namespace {

int start_kit() {
    sdlkit::Backend& b = backend();
    b.closed = false;
    b.inactive = false;
    sdlkit::platform::outlive_closed_output();
    sdlkit::platform::keep_large_buffers_on_heap();
    SDL_SetMainReady();
    // Sharp on a high-DPI monitor, and again when the window moves to a
    // monitor of another scale.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    std::string font_refusal;
    const std::string font = sdlkit::find_font(&font_refusal);
    if (font.empty()) {
        sdlkit::fail(font_refusal.empty() ? sdlkit::platform::no_font_line() : font_refusal.c_str());
        return -1;
    }
    if (!sdlkit::open_video()) return -1;
    if (TTF_Init() != 0 || !b.text.open(b.renderer, font)) {
        kit::error_line("cannot open the font %s: %s", font.c_str(), TTF_GetError());
        return -1;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    sdlkit::open_first_pad();
    sdlkit::open_audio();
    b.start_seed = kit::start_seed();
    b.dice.seed(b.start_seed);
    b.pacer.reset(new kit::FrameGrid(SDL_GetPerformanceFrequency()));
    // A page's loop is paced by the browser's animation frames; a wait here
    // would hold the page.
    if (!sdlkit::platform::waits_at_flip) b.pacing = false;
    return 0;
}

}  // namespace

int kit_init() {
    if (backend().window) return 0;
    try {
        return start_kit();
    } catch (const std::bad_alloc&) {
        // The game cannot start without what it asked for; it ends as it
        // does without a display, with its one line and status -1, rather
        // than abort on the exception.
        kit::error_line("out of memory while starting");
        kit_shutdown();
        return -1;
    }
}

int kit_set_draw_target_back() {
    sdlkit::Backend& b = backend();
    if (!b.renderer || !b.back) return -1;
    sdlkit::settle_clear();
    return SDL_SetRenderTarget(b.renderer, b.back) == 0 ? 0 : -1;
}

void sdlkit::handle_event(const SDL_Event& e) {
    Backend& b = backend();
    if (e.type == SDL_QUIT) b.closed = true;
    if (e.type == SDL_WINDOWEVENT) {
        const auto what = e.window.event;
        if (what == SDL_WINDOWEVENT_CLOSE) b.closed = true;
        if (what == SDL_WINDOWEVENT_FOCUS_LOST || what == SDL_WINDOWEVENT_MINIMIZED) {
            b.unfocused = true;
            if (platform::holds_while_inactive && b.hold_while_inactive) b.inactive = true;
        }
        if (what == SDL_WINDOWEVENT_FOCUS_GAINED || what == SDL_WINDOWEVENT_RESTORED) {
            b.unfocused = false;
            b.inactive = false;
        }
        // Before anything is drawn at the new size.
        if (what == SDL_WINDOWEVENT_SIZE_CHANGED) platform::keep_window_drawable();
    }
    // A display gone or changed may lower the limit.
    if (e.type == SDL_DISPLAYEVENT) platform::keep_window_drawable();
    // Held to a line's worth: the lobby takes it every frame.
    if (e.type == SDL_TEXTINPUT && b.typing && b.typed.size() < 256) b.typed += e.text.text;
    if (handle_key_event(e)) return;
    handle_pad_event(e);
}

int kit_process_messages() {
    sdlkit::Backend& b = backend();
    if (!b.window) return -1;
    ++b.passes;
    kit::frame_digest().begin();
    SDL_Event e;
    while (SDL_PollEvent(&e)) sdlkit::handle_event(e);
    if (b.inactive) sdlkit::wait_while_inactive();
    return b.closed ? -1 : 0;
}

// Queued by the first draw that does not cover the whole screen with
// opaque pixels (settle_clear); such a draw replaces it.
int kit_clear_screen() {
    sdlkit::Backend& b = backend();
    kit::frame_digest().add(kit::DigestOp::clear, {});
    if (!b.renderer) return -1;
    b.clear_pending = true;
    return 0;
}

int kit_flip() {
    sdlkit::Backend& b = backend();
    kit::frame_digest().add(kit::DigestOp::flip, {});
    if (!b.renderer) return -1;
    sdlkit::settle_clear();
    SDL_Texture* target = SDL_GetRenderTarget(b.renderer);
    if (target == b.back) {
        sdlkit::draw_log();
        sdlkit::draw_overlay();
    }
    sdlkit::present_back_buffer();
    if (b.text.end_frame() > 0) b.memory_released = true;
    if (b.memory_released) {
        sdlkit::platform::return_freed_memory();
        b.memory_released = false;
    }
    // No thread to decode music ahead: the game thread does it once a
    // frame, well inside the ring's 371 ms.
    if (HARMOA_NO_THREADS) b.mixer.feed();
    if (b.pacing) b.pacer->wait([] { return SDL_GetPerformanceCounter(); }, sdlkit::sleep_ticks);
    SDL_SetRenderTarget(b.renderer, target);
    return 0;
}

int kit_shutdown() {
    sdlkit::Backend& b = backend();
    b.clear_pending = false;
    sdlkit::close_audio();
    sdlkit::release_all_pictures();
    sdlkit::close_pads();
    b.text.close();
    if (b.back) SDL_DestroyTexture(b.back);
    if (b.renderer) SDL_DestroyRenderer(b.renderer);
    if (b.window) SDL_DestroyWindow(b.window);
    b.back = nullptr;
    b.renderer = nullptr;
    b.window = nullptr;
    b.window_limit = SDL_Point{0, 0};
    b.pacer.reset();
    if (TTF_WasInit()) TTF_Quit();
    IMG_Quit();
    if (b.video_up) SDL_Quit();
    b.video_up = false;
    return 0;
}

uint32_t kit_colour(int r, int g, int b) { return kit::pack_colour(r, g, b); }

int kit_draw_text(int x, int y, uint32_t colour, const char* format, ...) {
    // Formatted into one buffer that lives as long as the kit: a frame draws
    // a dozen lines, and none of them should cost an allocation.
    static char sjis[kit::text_buffer_size];
    va_list ap;
    va_start(ap, format);
    const int n = format ? std::vsnprintf(sjis, sizeof sjis, format, ap) : -1;
    va_end(ap);
    if (n < 0) return -1;
    kit::frame_digest().add(kit::DigestOp::text, {x, y, static_cast<int64_t>(colour)}, sjis);
    SDL_Color c{static_cast<Uint8>(kit::colour_r(colour)), static_cast<Uint8>(kit::colour_g(colour)),
                static_cast<Uint8>(kit::colour_b(colour)), 255};
    sdlkit::settle_clear();
    backend().text.draw(x, y, sjis, true, c, backend().opacity);
    return 0;
}

int kit_debug_print(const char* format, ...) {
    static char text[kit::text_buffer_size];
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    backend().log.append_formatted(format, ap);
    if (!format || std::vsnprintf(text, sizeof text, format, again) < 0) text[0] = '\0';
    va_end(again);
    va_end(ap);
    kit::frame_digest().add(kit::DigestOp::debug_print, {}, text);
    return 0;
}

kit::FrameInput sdlkit::KeyboardAndPad::read(int) {
    kit::FrameInput in;
    // Playing on without focus (online): nothing this window is not given
    // counts as pressed.
    if (backend().unfocused && !backend().hold_while_inactive) {
        std::fill(backend().tapped.begin(), backend().tapped.end(), 0);
        return in;
    }
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    std::vector<Uint8>& tapped = backend().tapped;
    const int count = std::min(n, static_cast<int>(tapped.size()));
    const std::vector<Uint8>& swallowed = backend().swallowed;
    for (int i = 0; i < count; ++i) tapped[i] = (tapped[i] | state[i]) & !swallowed[i];
    keyboard_to_dik(tapped.data(), count, in.keys);
    std::fill(tapped.begin(), tapped.end(), 0);
    in.pad = sdlkit::read_pad_bits();
    return in;
}

int kit_read_keyboard(char keys[kit_key_count]) {
    const kit::FrameInput& in = backend().seam.input(backend().passes);
    std::copy(in.keys, in.keys + kit_key_count, keys);
    return 0;
}

int kit_read_joypad(int pad) {
    return pad == 1 ? static_cast<int>(backend().seam.input(backend().passes).pad) : 0;
}

int kit_random(int n) { return backend().seam.roll(n); }

uint64_t kit_frame_digest() { return kit::frame_digest().value(); }
uint32_t kit_dice_draws() { return backend().seam.draws(); }
uint64_t kit_previous_frame_digest() { return kit::frame_digest().previous(); }

kit::InputSource* kit_set_input_source(kit::InputSource* source) { return backend().seam.install(source); }
kit::DiceSource* kit_set_dice_source(kit::DiceSource* source) { return backend().seam.install(source); }
kit::InputSource& kit_input_source() { return backend().seam.input_source(); }
kit::DiceSource& kit_dice_source() { return backend().seam.dice_source(); }

