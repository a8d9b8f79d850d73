// A link in memory for the online tests: both directions of a pipe, each
// end a Link, closed when either end goes.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/link.h"

namespace {

// Both directions of a link in memory.
struct Pipe {
    std::deque<uint8_t> to[2];
    bool closed[2] = {false, false};
};

class PipeLink : public net::Link {
public:
    PipeLink(std::shared_ptr<Pipe> p, int end) : pipe_(std::move(p)), end_(end) {}
    ~PipeLink() override { pipe_->closed[end_] = true; }
    bool send(const uint8_t* data, size_t size) override {
        if (pipe_->closed[end_] || pipe_->closed[1 - end_]) return fail("the peer closed the link");
        pipe_->to[1 - end_].insert(pipe_->to[1 - end_].end(), data, data + size);
        return true;
    }
    bool receive(std::vector<uint8_t>& in) override {
        std::deque<uint8_t>& mine = pipe_->to[end_];
        in.insert(in.end(), mine.begin(), mine.end());
        mine.clear();
        if (pipe_->closed[1 - end_] && in.empty()) return fail("the peer closed the link");
        return true;
    }
    void wait(int) override {}
    void close(int) override { pipe_->closed[end_] = true; }
    const std::string& why() const override { return why_; }

private:
    bool fail(const std::string& why) {
        why_ = why;
        return false;
    }
    std::shared_ptr<Pipe> pipe_;
    int end_;
    std::string why_;
};

inline net::Connection end_of(const std::shared_ptr<Pipe>& p, int end) {
    net::Connection c;
    c.link.reset(new PipeLink(p, end));
    c.messages.reset(new net::MessageLink(*c.link));
    return c;
}

}  // namespace
