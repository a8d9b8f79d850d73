// Control and inspection of the recording kit backend that tests link.
//
// No window and no device: every kit operation of a frame is recorded (texts
// as UTF-8 with position, colour and opacity; picture draws with handle,
// rectangle, mirroring and opacity; sounds played and stopped; log lines).
// Keys, joypad and dice are scripted frame by frame: the script below is the
// backend's own source of keys, and its dice its own dice, and either may
// give way to a source put in through the kit's seam (kit/sources.h). A
// frame is one pass of the main loop: it starts at kit_process_messages, so
// the first pass is frame 1.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace headless {

enum class OpKind { text, picture, play, stop, loop_ms, log, load };

struct Op {
    explicit Op(OpKind k) : kind(k) {}
    OpKind kind;
    int x = 0, y = 0;      // text or picture: top-left corner
    int x2 = 0, y2 = 0;    // picture: bottom-right corner (exclusive)
    int handle = -1;       // picture or sound
    bool mirrored = false;
    bool transparent = false;
    int opacity = 255;     // after clamping; 255 when blending is off
    uint32_t colour = 0;   // text: 0xRRGGBB
    int play_type = 0, from_top = 0, ms = 0;
    std::string text;      // text or log line (UTF-8); picture, sound or load: its file
    // load: the handle it gave (-1 on failure; for a sheet, its first cell)
};

struct Frame {
    int index = 0;
    bool cleared = false;
    bool flipped = false;
    std::vector<Op> ops;
    std::vector<int> keys_down;  // the keyboard as the game read it, for replays
    uint32_t pad_bits = 0;

    std::vector<const Op*> of(OpKind kind) const;
    // The first text op whose text equals `utf8`, or null.
    const Op* find_text(const std::string& utf8) const;
    bool has_text(const std::string& utf8) const { return find_text(utf8) != nullptr; }
    // Every text of the frame, in draw order.
    std::vector<std::string> texts() const;
    // Files loaded on this frame, in order.
    std::vector<std::string> loads() const;
    // Handles of the sounds played on this frame, in order.
    std::vector<int> sounds_played() const;
};

// Back to a fresh kit: no frames, no script, window closed, log empty.
void reset();

// ---- script ----------------------------------------------------------------
// Keys down during frames [first, first + count).
void hold_key(int dik, int first_frame, int count = 1);
// Joypad 1 bits during frames [first, first + count) (ORed together).
void hold_pad(uint32_t bits, int first_frame, int count = 1);
// Any other input: called for every frame after the held keys are applied.
void set_input_script(std::function<void(int frame, char keys[256], uint32_t& pad)> script);
void close_window_at(int frame);
void fail_clear_at(int frame);
void fail_init(bool fail);
void fail_draw_target(bool fail);
// Dice: the next kit_random(n) calls return these raw values (clamped to
// 0..n) before the seeded generator is asked again.
void push_random(std::initializer_list<int> raw_values);
// Convenience for dice rolled as random(0..5) + 1.
void push_dice(std::initializer_list<int> faces);
void seed_random(uint32_t seed);
// Consulted for kit_random(n) when no pushed value waits: returns 0..n.
// A test uses it to pick dice by what the game is doing.
void set_random_source(std::function<int(int n)> source);
// Every value kit_random returned so far, in order (for replays).
const std::vector<int>& random_log();
// Keep at most this many finished frames (0 = all). Soak runs use a small one.
void set_history_limit(size_t frames);

// ---- inspection ----------------------------------------------------------------
int current_frame();
const std::vector<Frame>& frames();
// Frame by index; a frame that was never run (or dropped) is an empty one.
const Frame& frame(int index);
const Frame& last_frame();
bool window_open();
std::string window_title();
int windowed_mode();
int shutdown_count();
int flip_count();
int random_calls();
// What the online layer showed over the picture, and how often a pass
// waited for its peer (kit/online.h).
const std::vector<std::string>& overlay();
int waits_within_passes();
// The on-screen log as it would be drawn now.
std::vector<std::string> visible_log();
// The file a picture or sound handle was loaded from (UTF-8), "" if none;
// still known after the handle is released.
std::string handle_file(int handle);
// Whether the handle is loaded and not released.
bool handle_live(int handle);
// Picture size, or (0, 0).
void picture_size(int handle, int* w, int* h);
// Live handles, to check that loads do not leak.
int live_pictures();
int live_sounds();
// Loop-back position last set on a sound, -1 if never.
int sound_loop_ms(int handle);

}  // namespace headless
