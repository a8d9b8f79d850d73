// The game's printf-style texts and log lines, formatted as the game's own
// buffers would hold them.
#pragma once

#include <cstdarg>
#include <string>

namespace kit {

// The game formats into fixed buffers: texts into 2048 bytes, log lines into
// 1024. Longer results are cut at the buffer, never overrun it.
enum : int { text_buffer_size = 2048, log_buffer_size = 1024 };
std::string format_bounded(int buffer_size, const char* format, va_list args);

}  // namespace kit
