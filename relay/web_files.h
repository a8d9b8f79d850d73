// The page's files (--web DIR), read into memory once at start: a request
// is answered from this table alone, so no path a browser sends ever
// reaches the file system, and nothing outside the folder can be named.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace relay {

struct WebFile {
    std::string bytes;
    const char* type = "application/octet-stream";
};

// The content type for a file name's extension, or null for a kind of file
// the page never has (such files are not served).
const char* content_type(const std::string& name);

// A request target's path, percent-decoded: false for a malformed escape
// or a NUL. The query is cut off first.
bool decode_target(const std::string& target, std::string* path);

// Whether a page at `origin` may open a WebSocket to this relay reached as
// `host` (the request's Host): the relay's own page (http or https, the
// latter through a proxy that passes Host on), or an origin allowed by name.
// A missing origin is refused: every browser sends one.
bool origin_allowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed);

class WebFiles {
public:
    // Reads every file of a known kind under `dir` (hidden ones left out,
    // links to folders not followed). False, with `why`, when the folder
    // cannot be read or has no index.html.
    bool load(const std::string& dir, std::string* why);
    // The file for a request target ("/" and a folder's "/" mean its
    // index.html), or null.
    const WebFile* find(const std::string& target) const;
    size_t count() const { return files_.size(); }
    size_t bytes() const;
    void add(const std::string& path, WebFile file) { files_[path] = std::move(file); }

private:
    std::map<std::string, WebFile> files_;
};

}  // namespace relay
