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
    // unifont_jp.otf is 5 MB.
    max_font_bytes = 64LL << 20,
};

// "cannot open the file", and why as the system says it ("Too many open
// files", "Permission denied") when the failed call left its errno.
std::string cannot_open(int error);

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

// Makes the folder the game runs in, whose ../dat is its data, the working
// directory; each platform's entry calls it first, tools and tests do not.
// On Windows that is the executable's folder, so a double-click in Explorer,
// a shortcut or a command prompt elsewhere all find ../dat; in a page it is
// /harmoa/game, where the page lays the portable folder out. On Linux the
// folder is left as it was chosen: ./play starts the game in build/, and
// the installed launcher (packaging/harmoa.in) enters PREFIX/share/harmoa/run,
// a layout that only the install rules know. False when the folder cannot
// be entered.
bool enter_game_folder();

// The executable's folder on Windows (UTF-8), empty elsewhere.
std::string executable_folder_utf8();

}  // namespace kit
