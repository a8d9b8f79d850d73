// A folder of the test's own under /tmp, gone with it: what --web serves.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace relay_test {

struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/harmoa-relay-web-XXXXXX";
        const char* made = mkdtemp(name);
        path = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // `rel` is UTF-8 (the page's data has Japanese names).
    void write(const std::string& rel, const std::string& bytes) const {
        const std::filesystem::path p = std::filesystem::path(path) / std::filesystem::u8path(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string path;
};

}  // namespace relay_test
