// The few things the kit asks of the operating system itself; everything
// else goes through SDL.
#pragma once

#include <cstdio>
#include <string>

namespace kit {

// fopen by a UTF-8 name (on Windows through the wide-character call, so the
// data's Japanese names open whatever the system's code page).
FILE* open_file(const std::string& utf8_path, const char* mode);

// The size and time of change of a file, as text that changes when the file
// does; empty when there is no such file.
std::string file_identity(const std::string& utf8_path);

// How large a data file of each kind may be: far above anything the game
// ships (its largest picture is 150 KB, effect 270 KB, track 1.3 MB), low
// enough that no file can hold a frame up for long or take much memory.
enum : long long {
    max_picture_bytes = 16LL << 20,
    max_wav_bytes = 16LL << 20,
    max_ogg_bytes = 64LL << 20,
};

// Why a data file may not be opened, or empty when it may: only a regular
// file (a FIFO would block the open for ever, a device never end) no larger
// than max_bytes.
std::string data_file_problem(const std::string& utf8_path, long long max_bytes);

// Holds stderr shut while it lives: libraries the kit calls (libpng, ALSA)
// write their own complaints there before reporting a failure that the kit
// then names in its one line. Only the game thread writes to stderr.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

// The kit's one line about a failure, "harmoa: " and the formatted text, on
// stderr; on Windows also in harmoa.log (see platform.cpp for where).
void error_line(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// On Windows, makes the executable's folder the working directory, so the
// game finds ../dat however it was started (Explorer, a shortcut, a command
// prompt elsewhere); called by the game's entry point only, not by tools and
// tests. Does nothing on other platforms, where the working directory is the
// player's choice.
void start_in_executable_folder();

// The executable's folder on Windows (UTF-8), empty elsewhere.
std::string executable_folder_utf8();

}  // namespace kit
