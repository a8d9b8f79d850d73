// The on-screen log the game's debug print writes to.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace kit {

// Lines of the on-screen log, as UTF-8 without their newlines. Only the
// latest lines that fit the screen are kept, so a log that gains a line every
// frame does not grow without end.
class DebugLog {
public:
    void append(const std::string& utf8_text);
    // Formats a line from the game (CP932, into the game's 1024-byte
    // buffer), appends it and returns it as UTF-8.
    std::string append_formatted(const char* format, va_list args);
    // Finished lines plus the unfinished last one, at most max_lines.
    std::vector<std::string> visible_lines() const;
    bool active() const { return active_; }
    void clear() {
        lines_.clear();
        partial_.clear();
        active_ = false;
    }
    enum : int { max_lines = 480 / 16 };

private:
    std::vector<std::string> lines_;
    std::string partial_;
    bool active_ = false;
};

}  // namespace kit
