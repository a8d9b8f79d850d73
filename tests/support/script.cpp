/*
 * Keeps scripts as text and serves them to the kit. script_to_text and script_from_text are a pair
 * over a line format of frames, quits, dice, keys and digest items, and read_script and
 * write_script carry that text to and from disk. During play ScriptKeys looks keys up by frame,
 * while ScriptDice hands dice out in sequence, whatever the frame.
 */
#include "script.h"

#include <fstream>
#include <sstream>

namespace {

struct KeyName {
    const char* name;
    int code;
};

const KeyName key_names[] = {{"Esc", 0x01}, {"Z", 0x2C},    {"X", 0x2D},     {"N", 0x31},   {"M", 0x32},
                             {"Up", 0xC8},  {"Left", 0xCB}, {"Right", 0xCD}, {"Down", 0xD0}};

std::string key_text(int code) {
    for (const KeyName& k : key_names)
        if (k.code == code) return k.name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return hex;
}

// Reverses key_text: a name must match exactly, case included, and otherwise the word must be 0x
// and two characters.
bool key_code(const std::string& word, int* code) {
    for (const KeyName& k : key_names)
        if (word == k.name) {
            *code = k.code;
            return true;
        }
    if (word.size() == 4 && word.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        const long v = std::strtol(word.c_str() + 2, &end, 16);
        // The rest of the word must parse whole and lie within 1 to 255, since codes index the key
        // array: 0xC8 gives 200, while 0x00 and 0xG1 are refused.
        if (*end == '\0' && v > 0 && v < 256) {
            *code = static_cast<int>(v);
            return true;
        }
    }
    return false;
}

}  // namespace

// Frames count from 1, so frame 1 is keys[0]. Outside the list the static empty vector is
// returned, which keeps the reference valid.
const std::vector<int>& Script::keys_on(int frame) const {
    static const std::vector<int> none;
    return frame >= 1 && static_cast<size_t>(frame) <= keys.size() ? keys[static_cast<size_t>(frame) - 1] : none;
}

kit::FrameInput ScriptKeys::read(int frame) {
    kit::FrameInput in;
    for (int k : script_.keys_on(frame)) in.keys[k] = 1;
    return in;
}

// A scripted die is returned as it stands, without regard to n; when they run out, the source
// behind takes over.
int ScriptDice::roll(int n) { return next_ < script_.dice.size() ? script_.dice[next_++] : after_.roll(n); }

std::string script_to_text(const Script& s, const std::string& comment) {
    std::ostringstream o;
    if (!comment.empty()) {
        std::istringstream lines(comment);
        for (std::string line; std::getline(lines, line);) o << "# " << line << '\n';
    }
    o << "frames " << s.frames << '\n';
    if (s.quits) o << "quits\n";
    // 70 dice make lines of 32, 32 and 6; the reader appends each line to the same list.
    for (size_t i = 0; i < s.dice.size(); i += 32) {
        o << "dice";
        for (size_t k = i; k < s.dice.size() && k < i + 32; ++k) o << ' ' << s.dice[k];
        o << '\n';
    }
    for (size_t f = 0; f < s.keys.size(); ++f) {
        // Frames without keys are left out, and the reader's resize brings them back as empty
        // lists.
        if (s.keys[f].empty()) continue;
        o << "keys " << f + 1;
        for (int k : s.keys[f]) o << ' ' << key_text(k);
        o << '\n';
    }
    for (size_t f = 0; f < s.digests.size(); ++f) {
        char hex[24];
        // Padded with zeros because the reader insists on exactly 16 digits.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(s.digests[f]));
        o << "digest " << f + 1 << ' ' << hex << '\n';
    }
    return o.str();
}

bool script_from_text(const std::string& text, Script* out, std::string* error) {
    // Parsed into a local, so a failure leaves *out untouched.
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
            if (!(words >> s.frames) || s.frames < 1) return fail("a frame count is a positive number");
        } else if (item == "quits") {
            s.quits = true;
        } else if (item == "dice") {
            for (int v; words >> v;) s.dice.push_back(v);
            // The loop stops at the line's end or at a word that is no number; a word like 3x
            // leaves eof unset and is refused.
            if (!words.eof()) return fail("dice are numbers");
        } else if (item == "keys" || item == "digest") {
            int frame = 0;
            // The upper bound applies once the frame count is known, which is why script_to_text
            // writes that line first.
            if (!(words >> frame) || frame < 1 || (s.frames > 0 && frame > s.frames))
                return fail("a frame between 1 and the frame count");
            const size_t at = static_cast<size_t>(frame) - 1;
            if (item == "keys") {
                if (s.keys.size() <= at) s.keys.resize(at + 1);
                for (std::string w; words >> w;) {
                    int code = 0;
                    if (!key_code(w, &code)) return fail("no such key: " + w);
                    s.keys[at].push_back(code);
                }
            } else {
                std::string hex;
                if (!(words >> hex) || hex.size() != 16) return fail("a digest is 16 hex digits");
                if (s.digests.size() <= at) s.digests.resize(at + 1);
                s.digests[at] = std::stoull(hex, nullptr, 16);
            }
        } else {
            return fail("unknown item: " + item);
        }
    }
    if (s.frames < 1) return fail("no frame count");
    // Gives every frame a key list: with 10 frames and the last keys line on 7, frames 8 to 10 get
    // empty ones.
    s.keys.resize(static_cast<size_t>(s.frames));
    *out = std::move(s);
    return true;
}

bool read_script(const std::string& path, Script* out, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream all;
    all << f.rdbuf();
    return script_from_text(all.str(), out, error);
}

bool write_script(const std::string& path, const Script& s, const std::string& comment) {
    std::ofstream f(path, std::ios::binary);
    f << script_to_text(s, comment);
    // Also false when the file could not be opened, as the stream is then already in a failed
    // state.
    return static_cast<bool>(f);
}

// 64-bit FNV-1a: xor, then multiply, wrapping modulo 2^64. Bytes are read unsigned so that those
// from 0x80 up are not sign-extended, and any change here invalidates the digests in saved
// replays.
uint64_t digest_of(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
