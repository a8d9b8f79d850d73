// What the kit needs of the operating system beyond SDL: opening a file by a
// UTF-8 name, the one line it writes about each failure, the folder the game
// runs in, and on Windows the log that keeps those lines.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#define HARMOA_NULL_DEVICE "NUL"
#else
#include <poll.h>
#include <unistd.h>
#define HARMOA_NULL_DEVICE "/dev/null"
#endif

namespace kit {

#ifdef _WIN32
namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring executable_folder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(n);
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A GUI program has no console, so the lines also go to a log the player can
// find: harmoa.log beside the game, or, where that folder cannot be written
// (unpacked under Program Files, say), in the local application data. The
// file is made at the first line of a run, so a run without trouble writes
// nothing.
FILE* open_log() {
    static FILE* log = nullptr;
    static bool tried = false;
    if (tried) return log;
    tried = true;
    const std::wstring beside = executable_folder() + L"\\harmoa.log";
    log = _wfopen(beside.c_str(), L"w");
    if (!log) {
        wchar_t local[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            const std::wstring dir = std::wstring(local) + L"\\harmoa";
            CreateDirectoryW(dir.c_str(), nullptr);
            log = _wfopen((dir + L"\\harmoa.log").c_str(), L"w");
        }
    }
    return log;
}

}  // namespace
#endif

FILE* open_file(const std::string& utf8_path, const char* mode) {
#ifdef _WIN32
    return _wfopen(widen(utf8_path).c_str(), widen(mode).c_str());
#else
    return std::fopen(utf8_path.c_str(), mode);
#endif
}

namespace {

// What the system says of a file by its UTF-8 name; false when there is none.
struct FileFacts {
    bool regular;
    long long size;
    std::string changed;  // time of change, as precise as the system keeps it
};

bool file_facts(const std::string& utf8_path, FileFacts* out) {
#ifdef _WIN32
    struct _stat64 sb {};
    if (_wstat64(widen(utf8_path).c_str(), &sb) != 0) return false;
    *out = {(sb.st_mode & _S_IFMT) == _S_IFREG, static_cast<long long>(sb.st_size),
            std::to_string(static_cast<long long>(sb.st_mtime))};
#else
    struct stat sb {};
    if (stat(utf8_path.c_str(), &sb) != 0) return false;
    *out = {S_ISREG(sb.st_mode), static_cast<long long>(sb.st_size),
            std::to_string(sb.st_mtim.tv_sec) + "." + std::to_string(sb.st_mtim.tv_nsec)};
#endif
    return true;
}

}  // namespace

std::string file_identity(const std::string& utf8_path) {
    FileFacts f;
    return file_facts(utf8_path, &f) ? std::to_string(f.size) + "|" + f.changed : std::string();
}

std::string cannot_open(int error) {
    std::string why = "cannot open the file";
    if (error != 0) why += std::string(": ") + std::strerror(error);
    return why;
}

std::string data_file_problem(const std::string& utf8_path, long long max_bytes) {
    FileFacts f;
    errno = 0;
    if (!file_facts(utf8_path, &f)) return cannot_open(errno);
    if (!f.regular) return "not a regular file";
    if (f.size > max_bytes)
        return "larger than " + std::to_string(max_bytes >> 20) + " MB, far beyond any of the game's files";
    return std::string();
}

QuietStderr::QuietStderr() : saved_(dup(2)) {
    std::fflush(stderr);
    const int null = open(HARMOA_NULL_DEVICE, O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
}

namespace {

// A line for whoever reads stderr, if anyone still does. The game must play
// on whatever became of its reader: one that went away (a launcher's log
// window closed) fails the write, which is let go, and one that stopped
// reading fills the pipe, so a line that would wait for room is dropped
// rather than hold the frame. A line is far below PIPE_BUF, so when poll
// says there is room the write goes through whole without waiting. The
// desktop ignores SIGPIPE (sdl_platform_desktop.cpp), so the first case is
// an error here rather than the end of the game.
void write_to_stderr(const char* line, size_t size) {
    std::fflush(stderr);
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    std::fwrite(line, 1, size, stderr);
    std::fflush(stderr);
#else
    pollfd out{2, POLLOUT, 0};
    int ready;
    do ready = poll(&out, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready != 1 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) || !(out.revents & POLLOUT)) return;
    for (ssize_t n = -1; n < 0;) {
        n = write(2, line, size);
        if (n < 0 && errno != EINTR) return;
    }
#endif
}

}  // namespace

void error_line(const char* format, ...) {
    // No allocation: the line may be the one saying memory ran out.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    char line[sizeof text + 16];
    const int n = std::snprintf(line, sizeof line, "harmoa: %s\n", text);
    if (n > 0) write_to_stderr(line, std::min(static_cast<size_t>(n), sizeof line - 1));
#ifdef _WIN32
    if (FILE* log = open_log()) {
        std::fprintf(log, "harmoa: %s\n", text);
        std::fflush(log);
    }
#endif
}

bool enter_game_folder() {
#if defined(_WIN32)
    const std::wstring dir = executable_folder();
    return !dir.empty() && SetCurrentDirectoryW(dir.c_str());
#elif defined(__EMSCRIPTEN__)
    return chdir("/harmoa/game") == 0;
#else
    return true;
#endif
}

std::string executable_folder_utf8() {
#ifdef _WIN32
    return narrow(executable_folder());
#else
    return std::string();
#endif
}

}  // namespace kit
