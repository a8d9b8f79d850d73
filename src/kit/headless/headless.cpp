// The recording kit backend. Tests link it in place of the SDL backend.
#include "headless.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

#include "../audio/mixer.h"
#include "../online.h"
#include "../common/kit_common.h"
#include "../common/pictures.h"
#include "../common/platform.h"
#include "../common/seam.h"
#include "../kit.h"

namespace headless {
namespace {

enum class ResKind { picture, sound };

// A picture has its size in w and h (for a sheet's cell, the cell's size). loop_ms stays -1 until
// kit_set_sound_loop_ms sets it.
struct Resource {
    ResKind kind;
    std::string file;
    int w = 0, h = 0;
    int loop_ms = -1;
};

// The backend's own source of keys: keys and pad bits held over spans of
// frames, then the script function, which may change them.
struct ScriptedInput : kit::InputSource {
    // Keys and pad share one list: with pad set only bits counts, otherwise only code does.
    struct Hold { int code; int first; int count; bool pad; uint32_t bits; };
    std::vector<Hold> holds;
    std::function<void(int, char*, uint32_t&)> script;

    kit::FrameInput read(int frame) override {
        kit::FrameInput in;
        for (const Hold& h : holds) {
            // The span is half open: a hold with first 3 and count 2 covers frames 3 and 4, and a
            // count of 0 covers none.
            if (frame < h.first || frame >= h.first + h.count) continue;
            if (h.pad)
                in.pad |= h.bits;
            else if (h.code >= 0 && h.code < 256)
                in.keys[h.code] = 1;
        }
        // Runs after the holds, so the script can lift a held key as well as press others.
        if (script) script(frame, in.keys, in.pad);
        return in;
    }
};

// Everything that reset() has to forget lives here, because reset() simply replaces the whole
// object. What is kept elsewhere, such as probe's cache, outlives it.
struct State {
    std::vector<Frame> frames;  // finished frames and the current one (last)
    std::vector<std::string> overlay;  // the online layer's lines (UTF-8)
    int waits = 0;                     // kit_wait_within_pass calls
    bool hold_while_inactive = true;
    size_t history_limit = 0;
    int frame_no = 0;

    // The seam is built on the addresses of this member and of dice, so a State has to stay where
    // it was created; it is held by pointer for its whole life.
    ScriptedInput input;
    // Negative means never. Both are thresholds, not single frames: from that frame on, every
    // later pass answers the same way.
    int close_at = -1, fail_clear = -1;
    bool init_fails = false, target_fails = false;

    kit::Dice dice;
    // Keys and dice go through the kit's seam: the two above, or sources
    // put in their place (a replay's).
    kit::Seam seam{input, dice};
    std::vector<int> random_log;
    // Set by seed_random so that kit_init leaves the chosen seed alone.
    bool seeded = false;
    int random_calls = 0;

    bool open = false;
    std::string title;
    int windowed = -1;
    int shutdowns = 0;
    int flips = 0;
    int blend_opacity = 255;
    kit::DebugLog log;

    std::map<int, Resource> resources;
    std::map<int, std::string> names;  // every handle ever given, kept past release
    // Counts up and is not turned back by a release or by kit_shutdown, so a number is not given
    // twice within one State and names stays unambiguous.
    int next_handle = 1;

    // Operations made before the first kit_process_messages, such as loads during start-up, land
    // in a frame made here with index 0.
    Frame& current() {
        if (frames.empty()) frames.push_back(Frame{});
        return frames.back();
    }
};

// Created on first use. References got through st() die when reset() swaps the object, so they
// must not be kept across it.
std::unique_ptr<State>& state() {
    static std::unique_ptr<State> s(new State);
    return s;
}

State& st() { return *state(); }

// Files are decoded by the same decoders as the game's (SDL_image, the kit's
// mixer), so a bad file fails here as it does there; what a file gave is
// remembered by name, size and time of change, because test suites load the
// same small set of files thousands of times.
struct Probe {
    bool ok;
    int w, h;
};

// The cache is shared by all tests of the process. Refusals are remembered too, until the file's
// identity changes and so makes a new key.
Probe probe(const std::string& file, bool picture) {
    static std::map<std::string, Probe> seen;
    const std::string identity = kit::file_identity(file);
    // Answered without being cached, so a file that turns up later is looked at afresh.
    if (identity.empty()) return {false, 0, 0};
    // The prefix keeps the two verdicts on one file apart: a picture asked for as a sound must not
    // find the picture's entry.
    const std::string key = (picture ? "P" : "S") + file + "|" + identity;
    auto it = seen.find(key);
    if (it != seen.end()) return it->second;
    Probe p{false, 0, 0};
    if (picture) {
        // The real kit's own checked decoder: the same refusals, the same
        // limits, before and after decoding.
        std::string why;
        SDL_Surface* s = kit::decode_picture_file(file, &why);
        if (s) p = {true, s->w, s->h};
        // Only the size is kept. SDL_FreeSurface accepts null, so the refused case needs no
        // branch.
        SDL_FreeSurface(s);
    } else {
        // A throwaway mixer: only whether the load gave a positive handle matters, and the decoded
        // sound goes with it at the end of the block.
        kit::Mixer m;
        std::string why;
        p.ok = m.load(file, 1, &why) > 0;
    }
    return seen.emplace(key, p).first->second;
}

void record(Op op) { st().current().ops.push_back(std::move(op)); }

// Hands the handle back so that a loader can record and return in one statement. Failed loads are
// recorded too, with -1.
int record_load(const std::string& file, int handle) {
    Op op(OpKind::load);
    op.text = file;
    op.handle = handle;
    record(std::move(op));
    return handle;
}

// A handle of the other kind counts as unknown, so playing a picture's handle fails just as a
// released one does. The pointer holds until that resource is erased.
Resource* find(int handle, ResKind kind) {
    auto it = st().resources.find(handle);
    if (it == st().resources.end() || it->second.kind != kind) return nullptr;
    return &it->second;
}

int add_resource(Resource r) {
    int h = st().next_handle++;
    // Must come before the next line, which moves r and its file name away.
    st().names[h] = r.file;
    st().resources.emplace(h, std::move(r));
    return h;
}

// The frame's keys and pad from the source in use, asked once per frame
// however often the kit is asked, and kept in the frame's record.
const kit::FrameInput& input_now() {
    auto& s = st();
    const kit::FrameInput& in = s.seam.input(s.frame_no);
    Frame& rec = s.current();
    // Rebuilt on each call, so a second read in the same pass does not list the keys twice. A
    // frame in which the game reads neither keyboard nor pad keeps an empty list.
    rec.keys_down.clear();
    for (int k = 0; k < 256; ++k)
        if (in.keys[k]) rec.keys_down.push_back(k);
    rec.pad_bits = in.pad;
    return in;
}

int draw_op(int handle, int x1, int y1, int x2, int y2, bool mirrored, int transparent) {
    Resource* r = find(handle, ResKind::picture);
    // A refused draw leaves no op, so a frame's picture ops are just the draws that succeeded.
    if (!r) return -1;
    Op op(OpKind::picture);
    op.handle = handle;
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.mirrored = mirrored;
    op.transparent = transparent != 0;
    // Taken at the time of the draw: a later kit_set_blend does not alter ops already recorded.
    op.opacity = st().blend_opacity;
    op.text = r->file;
    record(std::move(op));
    return 0;
}

}  // namespace

// The pointers lead into this frame's own ops; recording another op into the frame, or dropping
// the frame, leaves them dangling.
std::vector<const Op*> Frame::of(OpKind kind) const {
    std::vector<const Op*> v;
    for (const auto& op : ops)
        if (op.kind == kind) v.push_back(&op);
    return v;
}

const Op* Frame::find_text(const std::string& utf8) const {
    for (const auto& op : ops)
        if (op.kind == OpKind::text && op.text == utf8) return &op;
    return nullptr;
}

std::vector<std::string> Frame::texts() const {
    std::vector<std::string> v;
    for (const auto& op : ops)
        if (op.kind == OpKind::text) v.push_back(op.text);
    return v;
}

std::vector<std::string> Frame::loads() const {
    std::vector<std::string> v;
    for (const auto& op : ops)
        if (op.kind == OpKind::load) v.push_back(op.text);
    return v;
}

std::vector<int> Frame::sounds_played() const {
    std::vector<int> v;
    for (const auto& op : ops)
        if (op.kind == OpKind::play) v.push_back(op.handle);
    return v;
}

// Sources installed through the seam are dropped as well, since the seam is part of the State.
// Handles start again from 1, so handles from before must not be used after.
void reset() { state().reset(new State); }

// A code outside 0..255 is accepted here but ignored when the frame is read.
void hold_key(int dik, int first_frame, int count) {
    st().input.holds.push_back({dik, first_frame, count, false, 0});
}
void hold_pad(uint32_t bits, int first_frame, int count) {
    st().input.holds.push_back({0, first_frame, count, true, bits});
}
void set_input_script(std::function<void(int, char*, uint32_t&)> script) { st().input.script = std::move(script); }
// The closing frame is still opened and recorded; it is kit_process_messages' return value that
// tells the game to stop.
void close_window_at(int frame) { st().close_at = frame; }
void fail_clear_at(int frame) { st().fail_clear = frame; }
void fail_init(bool fail) { st().init_fails = fail; }
void fail_draw_target(bool fail) { st().target_fails = fail; }
void push_random(std::initializer_list<int> raw) {
    for (int v : raw) st().dice.push(v);
}
void push_dice(std::initializer_list<int> faces) {
    // Faces count from 1 and raw values from 0: push_dice({6, 1}) queues 5 and then 0.
    for (int v : faces) st().dice.push(v - 1);
}
// Works before or after kit_init: before, the flag keeps kit_init from seeding over it; after, it
// replaces the seed drawn there.
void seed_random(uint32_t seed) {
    st().dice.seed(seed);
    st().seeded = true;
}
void set_random_source(std::function<int(int)> source) { st().dice.set_source(std::move(source)); }
const std::vector<int>& random_log() { return st().random_log; }
void set_history_limit(size_t n) { st().history_limit = n; }

int current_frame() { return st().frame_no; }
const std::vector<Frame>& frames() { return st().frames; }

// Searches by index because position and index differ once the history limit has dropped frames or
// a frame 0 was made before the first pass.
const Frame& frame(int index) {
    static const Frame empty{};
    for (const auto& f : st().frames)
        if (f.index == index) return f;
    return empty;
}

// Makes an empty frame when there is none yet, so the reference is valid even right after reset().
const Frame& last_frame() { return st().current(); }
bool window_open() { return st().open; }
// The title is stored in the bytes the game passed and converted only here.
std::string window_title() { return kit::cp932_to_utf8(st().title.c_str()); }
int windowed_mode() { return st().windowed; }
int shutdown_count() { return st().shutdowns; }
int flip_count() { return st().flips; }
int random_calls() { return st().random_calls; }
std::vector<std::string> visible_log() { return st().log.visible_lines(); }

// Reads names rather than resources, which is why it still answers after a release. A cell of a
// sheet gives the file with its number, such as "#0" for the first, appended.
std::string handle_file(int handle) {
    auto it = st().names.find(handle);
    return it == st().names.end() ? std::string() : it->second;
}

bool handle_live(int handle) { return st().resources.count(handle) != 0; }

// Both pointers are written unconditionally and must not be null, unlike those of
// kit_picture_size.
void picture_size(int handle, int* w, int* h) {
    Resource* r = find(handle, ResKind::picture);
    *w = r ? r->w : 0;
    *h = r ? r->h : 0;
}

int live_pictures() {
    int n = 0;
    for (const auto& kv : st().resources) n += kv.second.kind == ResKind::picture;
    return n;
}
int live_sounds() {
    int n = 0;
    for (const auto& kv : st().resources) n += kv.second.kind == ResKind::sound;
    return n;
}
int sound_loop_ms(int handle) {
    Resource* r = find(handle, ResKind::sound);
    return r ? r->loop_ms : -1;
}

}  // namespace headless

using headless::Op;
using headless::OpKind;
using headless::st;

int kit_set_window_title(const char* title) {
    st().title = title ? title : "";
    return 0;
}
int kit_set_window_mode(int windowed) {
    st().windowed = windowed;
    return 0;
}
// A forced failure returns before anything changes: the window stays closed and the dice unseeded.
// Without a seed from the test, the dice differ from run to run.
int kit_init() {
    if (st().init_fails) return -1;
    st().open = true;
    if (!st().seeded) st().dice.seed(kit::start_seed());
    return 0;
}
int kit_set_draw_target_back() { return st().target_fails ? -1 : 0; }

int kit_process_messages() {
    auto& s = st();
    // Raised before the frame is made, so the first pass is 1. The digest is begun here too, so
    // that the operations of this pass are gathered apart from the last one's.
    s.frame_no++;
    kit::frame_digest().begin();
    s.frames.push_back(headless::Frame{});
    s.frames.back().index = s.frame_no;
    // The frame just begun counts towards the limit: with a limit of 3 set from the start, and no
    // frame 0, pass 5 leaves frames 3, 4 and 5.
    if (s.history_limit > 0 && s.frames.size() > s.history_limit) {
        s.frames.erase(s.frames.begin());
    }
    return (s.close_at >= 0 && s.frame_no >= s.close_at) ? -1 : 0;
}

int kit_clear_screen() {
    // Entered before the failure is decided, so a clear that fails still counts in the digest,
    // while cleared is set only on success.
    kit::frame_digest().add(kit::DigestOp::clear, {});
    if (st().fail_clear >= 0 && st().frame_no >= st().fail_clear) return -1;
    st().current().cleared = true;
    return 0;
}

int kit_flip() {
    kit::frame_digest().add(kit::DigestOp::flip, {});
    st().current().flipped = true;
    st().flips++;
    return 0;
}

int kit_shutdown() {
    // Counts only shutdowns of an open window, so a second call in a row adds nothing.
    if (st().open) st().shutdowns++;
    st().open = false;
    // Releases everything still loaded; names is left, so handle_file goes on answering for old
    // handles.
    st().resources.clear();
    return 0;
}

uint32_t kit_colour(int r, int g, int b) { return kit::pack_colour(r, g, b); }

int kit_draw_text(int x, int y, uint32_t colour, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string sjis = kit::format_bounded(kit::text_buffer_size, format, ap);
    va_end(ap);
    // The digest takes the text as the game's own bytes, while the op below holds it as UTF-8 for
    // tests to compare.
    kit::frame_digest().add(kit::DigestOp::text, {x, y, static_cast<int64_t>(colour)}, sjis.c_str());
    Op op(OpKind::text);
    op.x = x;
    op.y = y;
    op.colour = colour;
    op.opacity = st().blend_opacity;
    op.text = kit::cp932_to_utf8(sjis.c_str());
    headless::record(std::move(op));
    return 0;
}

int kit_debug_print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The arguments are formatted twice, once for the log and once for the digest. A va_list is
    // used up by the first pass, so the second needs its own copy, made beforehand.
    va_copy(again, ap);
    std::string utf8 = st().log.append_formatted(format, ap);
    kit::frame_digest().add(kit::DigestOp::debug_print, {}, kit::format_bounded(kit::text_buffer_size, format, again).c_str());
    va_end(again);
    va_end(ap);
    Op op(OpKind::log);
    op.text = std::move(utf8);
    headless::record(std::move(op));
    return 0;
}

int kit_read_keyboard(char keys[kit_key_count]) {
    const kit::FrameInput& in = headless::input_now();
    std::copy(in.keys, in.keys + kit_key_count, keys);
    return 0;
}

// Only pad 1 is scripted. Asking for another gives 0 without reading the source or touching the
// frame's record.
int kit_read_joypad(int pad_no) { return pad_no == 1 ? static_cast<int>(headless::input_now().pad) : 0; }

namespace {

int load_picture(const char* path) {
    std::string file = kit::cp932_to_utf8(path);
    const headless::Probe p = headless::probe(file, true);
    if (!p.ok) return headless::record_load(file, -1);
    headless::Resource r{headless::ResKind::picture, file, p.w, p.h};
    return headless::record_load(file, headless::add_resource(std::move(r)));
}

int load_picture_cells(const char* path, int count, int across, int down, int w, int h, int* handles) {
    std::string file = kit::cp932_to_utf8(path);
    // Checked before the file is probed. It also guarantees at least one cell below, so handles[0]
    // is set when it is read.
    if (!handles || count <= 0 || across <= 0 || down <= 0 || w <= 0 || h <= 0) return headless::record_load(file, -1);
    const headless::Probe p = headless::probe(file, true);
    // The sheet may be larger than its cells but not smaller: 4 across and 2 down of 32 by 48 need
    // at least 128 by 96.
    if (!p.ok || p.w < across * w || p.h < down * h) return headless::record_load(file, -1);
    // Stops at the smaller of count and the cells in the sheet: a count of 10 on a 4 by 2 sheet
    // fills 8 handles and leaves the last 2 entries as they were.
    for (int k = 0; k < count && k < across * down; ++k)
        handles[k] = headless::add_resource({headless::ResKind::picture,
                                             file + "#" + std::to_string(k), w, h});
    // One load op stands for the whole sheet; the cells have handles of their own but no ops.
    headless::record_load(file, handles[0]);
    return 0;
}

}  // namespace

int kit_load_picture(const char* path) {
    const int h = load_picture(path);
    // The resulting handle is part of the digest, so an extra load earlier on, which shifts the
    // numbering, shows up here.
    kit::frame_digest().add_load(kit::DigestOp::load_picture, path, {h});
    return h;
}

int kit_load_picture_cells(const char* path, int count, int across, int down, int w, int h, int* handles) {
    const int r = load_picture_cells(path, count, across, down, w, h, handles);
    // Must follow the load, since the digest is given the result and the array it filled.
    kit::frame_digest().add_cells(path, count, across, down, w, h, r, handles);
    return r;
}

int kit_release_picture(int handle) {
    // As in the other calls on handles below, the digest notes the request before the handle is
    // checked, so refused calls count too.
    kit::frame_digest().add(kit::DigestOp::release_picture, {handle});
    if (!headless::find(handle, headless::ResKind::picture)) return -1;
    st().resources.erase(handle);
    return 0;
}

// A pure question: it enters neither the digest nor the frame's ops. Either pointer may be null.
int kit_picture_size(int handle, int* w, int* h) {
    headless::Resource* r = headless::find(handle, headless::ResKind::picture);
    if (!r) return -1;
    if (w) *w = r->w;
    if (h) *h = r->h;
    return 0;
}

int kit_draw_picture(int x, int y, int handle, int transparent) {
    kit::frame_digest().add(kit::DigestOp::draw_picture, {x, y, handle, transparent});
    headless::Resource* r = headless::find(handle, headless::ResKind::picture);
    if (!r) return -1;
    return headless::draw_op(handle, x, y, x + r->w, y + r->h, false, transparent);
}

int kit_draw_picture_stretched(int x1, int y1, int x2, int y2, int handle, int transparent) {
    kit::frame_digest().add(kit::DigestOp::draw_picture_stretched, {x1, y1, x2, y2, handle, transparent});
    // Corners given right to left mean a mirrored draw: x1 = 100 and x2 = 60 sets mirrored, and
    // the corners are recorded as passed, unswapped.
    return headless::draw_op(handle, x1, y1, x2, y2, x2 < x1, transparent);
}

int kit_draw_picture_mirrored(int x, int y, int handle, int transparent) {
    kit::frame_digest().add(kit::DigestOp::draw_picture_mirrored, {x, y, handle, transparent});
    headless::Resource* r = headless::find(handle, headless::ResKind::picture);
    if (!r) return -1;
    return headless::draw_op(handle, x, y, x + r->w, y + r->h, true, transparent);
}

int kit_set_blend(int mode, int param) {
    kit::frame_digest().add(kit::DigestOp::set_blend, {mode, param});
    // Holds for the draws that follow until the next call, across frames as well, as starting a
    // pass does not put it back. Any mode other than alpha means full opacity.
    st().blend_opacity = mode == kit_blend_alpha ? kit::clamp_byte(param) : 255;
    return 0;
}

int kit_load_sound(const char* path, int buffers) {
    std::string file = kit::cp932_to_utf8(path);
    int h = -1;
    // A buffer count below 1 is refused without probing the file; the load is still recorded, with
    // -1.
    if (buffers > 0 && headless::probe(file, false).ok)
        h = headless::add_resource(headless::Resource{headless::ResKind::sound, file});
    kit::frame_digest().add_load(kit::DigestOp::load_sound, path, {buffers, h});
    return headless::record_load(file, h);
}

int kit_release_sound(int handle) {
    kit::frame_digest().add(kit::DigestOp::release_sound, {handle});
    headless::Resource* r = headless::find(handle, headless::ResKind::sound);
    if (!r) return -1;
    st().resources.erase(handle);
    return 0;
}

int kit_set_sound_loop_ms(int ms, int handle) {
    kit::frame_digest().add(kit::DigestOp::set_sound_loop, {ms, handle});
    headless::Resource* r = headless::find(handle, headless::ResKind::sound);
    if (!r) return -1;
    // Kept on the resource for sound_loop_ms, and gone once the sound is released.
    r->loop_ms = ms;
    Op op(OpKind::loop_ms);
    op.handle = handle;
    op.ms = ms;
    op.text = r->file;
    headless::record(std::move(op));
    return 0;
}

int kit_play_sound(int handle, int play_type, int from_top) {
    kit::frame_digest().add(kit::DigestOp::play_sound, {handle, play_type, from_top});
    headless::Resource* r = headless::find(handle, headless::ResKind::sound);
    if (!r) return -1;
    Op op(OpKind::play);
    op.handle = handle;
    op.play_type = play_type;
    op.from_top = from_top;
    op.text = r->file;
    headless::record(std::move(op));
    return 0;
}

// No playing state is kept, so a stop is recorded for any live sound, whether or not it was
// played.
int kit_stop_sound(int handle) {
    kit::frame_digest().add(kit::DigestOp::stop_sound, {handle});
    headless::Resource* r = headless::find(handle, headless::ResKind::sound);
    if (!r) return -1;
    Op op(OpKind::stop);
    op.handle = handle;
    op.text = r->file;
    headless::record(std::move(op));
    return 0;
}

int kit_random(int n) {
    auto& s = st();
    s.random_calls++;
    const int v = s.seam.roll(n);
    // Logs the value after the seam has held it to the range, which is what the game received, not
    // what a source first offered.
    s.random_log.push_back(v);
    return v;
}

// The seam stores only the pointer: the caller keeps ownership and must leave the source alive
// while it is installed.
kit::InputSource* kit_set_input_source(kit::InputSource* source) { return st().seam.install(source); }
kit::DiceSource* kit_set_dice_source(kit::DiceSource* source) { return st().seam.install(source); }
kit::InputSource& kit_input_source() { return st().seam.input_source(); }
uint64_t kit_frame_digest() { return kit::frame_digest().value(); }
uint32_t kit_dice_draws() { return st().seam.draws(); }
uint64_t kit_previous_frame_digest() { return kit::frame_digest().previous(); }

// Stays until the next call replaces it, and enters neither a frame's ops nor the digest.
void kit_set_overlay(const std::vector<std::string>& lines) { st().overlay = lines; }
// Counts the call and returns at once; the time asked for is ignored, so tests do not slow down.
int kit_wait_within_pass(int) {
    ++st().waits;
    return st().open ? 0 : -1;
}
void kit_set_hold_while_inactive(bool hold) { st().hold_while_inactive = hold; }
// The recording backend keeps nothing of the user's: a test names its files.
std::string kit_user_folder() { return ""; }
// Follows kit_init and kit_shutdown only: it is true before the first kit_init, and reaching the
// frame of close_window_at does not change it.
bool kit_window_closed() { return !st().open; }
void kit_set_typing(bool) {}
std::string kit_take_typed() { return ""; }
std::string kit_clipboard_text() { return ""; }

namespace headless {
const std::vector<std::string>& overlay() { return st().overlay; }
int waits_within_passes() { return st().waits; }
}  // namespace headless
kit::DiceSource& kit_dice_source() { return st().seam.dice_source(); }
