/*
 * Keeps a folder's page files in memory, looks them up by request target, and decides which
 * origins may open a WebSocket. load walks the folder and stores each file that content_type knows
 * under "/" and its relative path; find decodes a target into the same form and looks it up. The
 * pointers find returns lead into that table, so load, which clears it, must not run while one is
 * in use.
 */
#include "web_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace relay {

namespace fs = std::filesystem;

// Only a dot after the last slash counts: "a.b/readme" has no extension and gives null, while
// "game.min.JS" gives ".js". The result is a literal and needs no owner.
const char* content_type(const std::string& name) {
    static const struct {
        const char* ext;
        const char* type;
    } types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".otf", "font/otf"},
    };
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string ext = name.substr(dot);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (const auto& t : types)
        if (ext == t.ext) return t.type;
    return nullptr;
}

// Decodes once, after cutting the query, so an escaped "%3F" stays in the path: "/a%20b?x" becomes
// "/a b". On false `path` is left as it was.
bool decode_target(const std::string& target, std::string* path) {
    const std::string raw = target.substr(0, target.find_first_of("?#"));
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char ch = raw[i];
        if (ch == '%') {
            // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= raw.size()) return false;
            const int hi = hex(raw[i + 1]), lo = hex(raw[i + 2]);
            if (hi < 0 || lo < 0) return false;
            ch = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so "%00" is caught as well as a plain NUL.
        if (ch == '\0') return false;
        out += ch;
    }
    *path = out;
    return true;
}

namespace {

std::string lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

}  // namespace

bool origin_allowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed) {
    if (origin.empty()) return false;
    const std::string o = lower(origin);
    if (!host.empty()) {
        const std::string h = lower(host);
        if (o == "http://" + h || o == "https://" + h) return true;
    }
    for (const std::string& a : allowed)
        if (o == lower(a)) return true;
    return false;
}

// Clears the table first and fills it as it goes, so after false it may be empty or partly filled;
// use it only after true.
bool WebFiles::load(const std::string& dir, std::string* why) {
    files_.clear();
    std::error_code ec;
    const fs::path root = fs::path(dir);
    if (!fs::is_directory(root, ec)) {
        *why = dir + " is not a folder";
        return false;
    }
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) {
        *why = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            *why = "cannot read " + dir + ": " + ec.message();
            return false;
        }
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (!name.empty() && name[0] == '.') {
            // Files inside a hidden folder need not begin with a dot themselves, so the walk must
            // not enter it.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        // The generic form has forward slashes on each platform, as request paths do.
        const std::string rel = fs::relative(p, root, ec).generic_string();
        if (ec) continue;
        const char* type = content_type(rel);
        if (!type) continue;
        std::ifstream in(p, std::ios::binary);
        WebFile f;
        f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened has its fail bit set without end of file, and stops the
        // load instead of being left out.
        if (!in.good() && !in.eof()) {
            *why = "cannot read " + p.string();
            return false;
        }
        f.type = type;
        files_["/" + rel] = std::move(f);
    }
    if (!files_.count("/index.html")) {
        *why = dir + " has no index.html";
        return false;
    }
    return true;
}

// "/docs/" is looked up as "/docs/index.html", but "/docs" without the slash finds nothing. The
// test for an empty path must come before path[0] and back().
const WebFile* WebFiles::find(const std::string& target) const {
    std::string path;
    if (!decode_target(target, &path) || path.empty() || path[0] != '/') return nullptr;
    if (path.back() == '/') path += "index.html";
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

size_t WebFiles::bytes() const {
    size_t n = 0;
    for (const auto& [path, f] : files_) n += f.bytes.size();
    return n;
}

}  // namespace relay
