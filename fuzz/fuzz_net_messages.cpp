// Bytes from the network as a peer (or anyone who finds the port) may send
// them: decoded message after message as the link reads its stream, each
// message that decodes put back into bytes (which must be the very bytes it
// came from), and every input handed to a lockstep session, which must
// refuse or take it without crashing, asserting or growing without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/lockstep.h"
#include "net/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the side and the delay, as a handshake would.
    if (size < 1) return 0;
    const net::Side side = data[0] & 1 ? net::Side::guest : net::Side::host;
    net::Lockstep lockstep(side, 2 + (data[0] >> 1) % 8);
    size_t at = 1;
    int frame = 0;       // the frame this side runs next
    bool read = false;   // whether it read its keys for that frame
    bool live = true;
    while (at < size) {
        net::Message m;
        const net::DecodeResult r = net::decode(data + at, size - at, m);
        if (r.status != net::Decoded::message) break;
        if (r.used < net::header_size || r.used > size - at) std::abort();
        std::vector<uint8_t> again;
        net::encode(m, again);
        if (again.size() != r.used || std::memcmp(again.data(), data + at, r.used) != 0) std::abort();
        at += r.used;
        if (m.type == net::Type::input && live) {
            // This side reads its keys once a frame and runs each frame
            // whose keys are in, as the game's loop does, while the peer's
            // come in.
            if (!read) lockstep.local(frame, 0xFF, 0xFFFF);
            read = true;
            std::string why;
            live = lockstep.remote(m.input, &why);
            if (!live && why.empty()) std::abort();
            while (live && lockstep.ready(frame)) {
                const net::FrameKeys k = lockstep.keys(frame);
                if (k.keys & ~(net::host_keys | net::guest_keys)) std::abort();
                live = lockstep.finished(frame, net::Digest{k.keys, 0}, &why);
                if (!live && why.empty()) std::abort();
                lockstep.local(++frame, 0xFF, 0xFFFF);
            }
            // Bounded by the delay, whatever the peer sends.
            if (lockstep.held() > 64) std::abort();
        }
    }
    return 0;
}
