/*
 * Text is cut at newlines into finished lines while the rest waits as an unfinished tail, so one
 * line may arrive over several calls.
 */
#include "log.h"

#include "cp932.h"
#include "format.h"

namespace kit {

std::string DebugLog::append_formatted(const char* format, va_list args) {
    const std::string sjis = format_bounded(log_buffer_size, format, args);
    std::string utf8 = cp932_to_utf8(sjis.c_str());
    append(utf8);
    return utf8;
}

void DebugLog::append(const std::string& text) {
    active_ = true;
    for (char c : text) {
        if (c == '\n') {
            lines_.push_back(partial_);
            partial_.clear();
            if (lines_.size() > static_cast<size_t>(max_lines))
                lines_.erase(lines_.begin(), lines_.end() - max_lines);
        } else {
            partial_ += c;
        }
    }
}

std::vector<std::string> DebugLog::visible_lines() const {
    std::vector<std::string> v = lines_;
    if (!partial_.empty()) v.push_back(partial_);
    // The tail counts too: 30 finished lines and a tail make 31, so the oldest is left out.
    if (v.size() > static_cast<size_t>(max_lines)) v.erase(v.begin(), v.end() - max_lines);
    return v;
}

}  // namespace kit
