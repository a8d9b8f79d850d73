/*
 * Turns a recorded run (frame count, seed, dice, key and pad input, digests) into line-based text
 * and back, and serves its input and dice to a caller. Frames count from 1 in the text and in the
 * lookups, but are stored from index 0. Parsing fills a Script of its own and hands it over once
 * the whole text is accepted, so a failed read leaves the caller's script as it was. ScriptKeys
 * looks input up by frame number, while ScriptDice depends on the order of its calls.
 */
#include "script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct KeyName {
    const char* name;
    int code;
};

// Writing and reading both search this table, so renaming a key here makes texts that use the old
// name unreadable.
const KeyName key_names[] = {{"Esc", 0x01}, {"Z", 0x2C},    {"X", 0x2D},     {"N", 0x31},   {"M", 0x32},
                             {"Up", 0xC8},  {"Left", 0xCB}, {"Right", 0xCD}, {"Down", 0xD0}};

std::string key_text(int code) {
    for (const KeyName& k : key_names)
        if (k.code == code) return k.name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return hex;
}

bool key_code(const std::string& word, int* code) {
    for (const KeyName& k : key_names)
        if (word == k.name) {
            *code = k.code;
            return true;
        }
    // The form key_text writes for a code without a name: 0x1C gives 28. The digits must be used
    // up to the end of the word, so 0x1G is refused, and so is 0x00.
    if (word.size() == 4 && word.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        const long v = std::strtol(word.c_str() + 2, &end, 16);
        if (*end == '\0' && v > 0 && v < 256) {
            *code = static_cast<int>(v);
            return true;
        }
    }
    return false;
}

// Up to `most` hex digits, nothing else (std::stoull would take a sign,
// spaces and a 0x, and throw on what it cannot read).
bool parse_hex(const std::string& text, size_t most, uint64_t* out) {
    // The length limit also guards the shift below: 16 digits fill the 64 bits exactly, so callers
    // must not pass more than 16 as `most`.
    if (text.empty() || text.size() > most) return false;
    uint64_t v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        v = v << 4 | static_cast<uint64_t>(d);
    }
    *out = v;
    return true;
}

}  // namespace

// Hands out a reference, so a frame outside the recording needs an empty list that outlives the
// call.
const std::vector<int>& Script::keys_on(int frame) const {
    static const std::vector<int> none;
    return frame >= 1 && static_cast<size_t>(frame) <= keys.size() ? keys[static_cast<size_t>(frame) - 1] : none;
}

// The list may end before the last frame, since parsing grows it just to the highest pad line;
// frames past its end read as no bits set.
uint32_t Script::pad_on(int frame) const {
    return frame >= 1 && static_cast<size_t>(frame) <= pads.size() ? pads[static_cast<size_t>(frame) - 1] : 0;
}

kit::FrameInput ScriptKeys::read(int frame) {
    kit::FrameInput in;
    for (int k : script_.keys_on(frame)) in.keys[k] = 1;
    in.pad = script_.pad_on(frame);
    return in;
}

// Recorded dice are returned as they stand, whatever n is; once they run out, after_ rolls the
// rest.
int ScriptDice::roll(int n) { return next_ < script_.dice.size() ? script_.dice[next_++] : after_.roll(n); }

std::string script_to_text(const Script& s, const std::string& comment) {
    std::ostringstream o;
    if (!comment.empty()) {
        std::istringstream lines(comment);
        for (std::string line; std::getline(lines, line);) o << "# " << line << '\n';
    }
    // The count goes ahead of the frame lines so that the parser can hold their frame numbers
    // against it.
    o << "frames " << s.frames << '\n';
    if (s.quits) o << "quits\n";
    if (s.has_seed) o << "seed " << s.seed << '\n';
    // At most 32 dice to a line: 70 dice become lines of 32, 32 and 6. The parser appends each
    // dice line to the last, which restores the one sequence.
    for (size_t i = 0; i < s.dice.size(); i += 32) {
        o << "dice";
        for (size_t k = i; k < s.dice.size() && k < i + 32; ++k) o << ' ' << s.dice[k];
        o << '\n';
    }
    // Frames without keys are left out; the parser's final resize brings them back as empty lists.
    for (size_t f = 0; f < s.keys.size(); ++f) {
        if (s.keys[f].empty()) continue;
        o << "keys " << f + 1;
        for (int k : s.keys[f]) o << ' ' << key_text(k);
        o << '\n';
    }
    for (size_t f = 0; f < s.digests.size(); ++f) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(s.digests[f]));
        o << "digest " << f + 1 << ' ' << hex << '\n';
    }
    // Zero pads are skipped because a missing entry reads as zero anyway, whereas digests above
    // are written even when zero.
    for (size_t f = 0; f < s.pads.size(); ++f) {
        if (s.pads[f] == 0) continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(s.pads[f]));
        o << "pad " << f + 1 << ' ' << hex << '\n';
    }
    for (size_t f = 0; f < s.syncs.size(); ++f) {
        if (!s.syncs[f].known) continue;
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(s.syncs[f].digest));
        o << "sync " << f + 1 << ' ' << hex << ' ' << s.syncs[f].draws << '\n';
    }
    return o.str();
}

bool script_from_text(const std::string& text, Script* out, std::string* error) {
    Script s;
    std::istringstream lines(text);
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string item;
        words >> item;
        if (item == "frames") {
            if (!(words >> s.frames) || s.frames < 1 || s.frames > Script::most_frames)
                return fail("a frame count is a positive number of at most ten hours' frames");
        } else if (item == "quits") {
            s.quits = true;
        } else if (item == "dice") {
            // The loop stops at the first word that is not a number. Having reached the end of the
            // line tells a finished list from one like "3 x".
            for (int v; words >> v;) s.dice.push_back(v);
            if (!words.eof()) return fail("dice are numbers");
        } else if (item == "seed") {
            unsigned long long v = 0;
            if (!(words >> v) || v > 0xFFFFFFFFull) return fail("a seed is a number below 2^32");
            s.has_seed = true;
            s.seed = static_cast<uint32_t>(v);
        } else if (item == "keys" || item == "digest" || item == "pad" || item == "sync") {
            int frame = 0;
            // Until a frames line has been read the limit is most_frames, which keeps the resizes
            // below bounded.
            if (!(words >> frame) || frame < 1 || frame > (s.frames > 0 ? s.frames : Script::most_frames))
                return fail("a frame between 1 and the frame count");
            const size_t at = static_cast<size_t>(frame) - 1;
            if (item == "keys") {
                if (s.keys.size() <= at) s.keys.resize(at + 1);
                // Several keys lines for one frame add up, while a repeated pad, digest or sync
                // line replaces the earlier one.
                for (std::string w; words >> w;) {
                    int code = 0;
                    if (!key_code(w, &code)) return fail("no such key: " + w);
                    s.keys[at].push_back(code);
                }
            } else if (item == "pad") {
                std::string hex;
                uint64_t bits = 0;
                if (!(words >> hex) || hex.compare(0, 2, "0x") != 0 || !parse_hex(hex.substr(2), 8, &bits))
                    return fail("pad bits are 0x and up to 8 hex digits");
                if (s.pads.size() <= at) s.pads.resize(at + 1);
                s.pads[at] = static_cast<uint32_t>(bits);
            } else {
                std::string hex;
                uint64_t digest = 0;
                if (!(words >> hex) || hex.size() != 16 || !parse_hex(hex, 16, &digest))
                    return fail("a digest is 16 hex digits");
                if (item == "digest") {
                    if (s.digests.size() <= at) s.digests.resize(at + 1);
                    s.digests[at] = digest;
                } else {
                    // Wider than the stored 32 bits, so that a count of 2^32 is read and refused
                    // instead of cut down.
                    long long draws = -1;
                    if (!(words >> draws) || draws < 0 || draws > 0xFFFFFFFFll)
                        return fail("a sync line ends with the dice drawn");
                    if (s.syncs.size() <= at) s.syncs.resize(at + 1);
                    s.syncs[at] = Script::Sync{digest, static_cast<uint32_t>(draws), true};
                }
            }
        } else {
            return fail("unknown item: " + item);
        }
    }
    if (s.frames < 1) return fail("no frame count");
    // Lines before the frame count could name frames past it: they are
    // no part of the game it holds.
    const size_t frames = static_cast<size_t>(s.frames);
    // Unlike the other lists, keys is also grown, so an accepted script has exactly one key list
    // per frame.
    s.keys.resize(frames);
    if (s.digests.size() > frames) s.digests.resize(frames);
    if (s.pads.size() > frames) s.pads.resize(frames);
    if (s.syncs.size() > frames) s.syncs.resize(frames);
    *out = std::move(s);
    return true;
}

bool read_script(const std::string& path, Script* out, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    // Far more than ten hours of frames take: a file this size is not a
    // script, and is not read into memory to find that out.
    f.seekg(0, std::ios::end);
    // The limit is 256 MB; the position at the end of the file serves as its size.
    if (f.tellg() > std::streamoff(256) << 20) {
        if (error) *error = path + " is too large to be a script";
        return false;
    }
    f.seekg(0);
    std::ostringstream all;
    all << f.rdbuf();
    return script_from_text(all.str(), out, error);
}

bool write_script(const std::string& path, const Script& s, const std::string& comment) {
    std::ofstream f(path, std::ios::binary);
    f << script_to_text(s, comment);
    return static_cast<bool>(f);
}

uint64_t digest_of(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    // Bytes are taken as unsigned, or those above 127 could extend their sign into the upper bits
    // of h. The multiplication wraps at 64 bits, and empty input returns the starting value.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
