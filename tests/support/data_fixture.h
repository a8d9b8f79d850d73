// A complete, tiny data folder made on the spot, with the working directory
// set so that the game's ../dat is it. Files can be removed or spoilt to see
// how the game takes it.
#pragma once

#include <string>
#include <vector>

class DataFixture {
public:
    DataFixture();
    ~DataFixture();
    DataFixture(const DataFixture&) = delete;
    DataFixture& operator=(const DataFixture&) = delete;

    // Paths relative to dat/, as UTF-8 (for example "se/爆発.wav").
    static const std::vector<std::string>& files();
    void remove(const std::string& rel);
    void corrupt(const std::string& rel);  // same name, garbage inside
    void truncate(const std::string& rel);  // the first few bytes only
    std::string path(const std::string& rel) const { return root_ + "/dat/" + rel; }

private:
    std::string root_;
    std::string old_cwd_;
};
