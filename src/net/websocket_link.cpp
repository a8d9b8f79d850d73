#include "websocket_link.h"

#include <emscripten/websocket.h>

namespace net {

namespace {

// A peer that lets this much pile up has stopped reading (as tcp.cpp).
const size_t unsent_limit = 64 * 1024;
// Bytes the page holds unread at most: a relay passes a few dozen a frame.
const size_t received_limit = 256 * 1024;

EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* link) {
    static_cast<WebSocketLink*>(link)->opened();
    return EM_TRUE;
}

EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* link) {
    // Text is no message of ours: counted as bytes it fails the decoder.
    static_cast<WebSocketLink*>(link)->arrived(e->data, e->numBytes);
    return EM_TRUE;
}

EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* link) {
    static_cast<WebSocketLink*>(link)->closed("the link broke");
    return EM_TRUE;
}

EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void* link) {
    std::string why = e->wasClean ? "the peer closed the link" : "the link broke";
    if (e->reason[0]) why += std::string(" (") + e->reason + ")";
    static_cast<WebSocketLink*>(link)->closed(why);
    return EM_TRUE;
}

}  // namespace

WebSocketLink::WebSocketLink(const std::string& url) {
    EmscriptenWebSocketCreateAttributes a;
    emscripten_websocket_init_create_attributes(&a);
    a.url = url.c_str();
    a.protocols = nullptr;
    a.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T s = emscripten_websocket_new(&a);
    if (s <= 0) {
        fail("cannot open a WebSocket to " + url);
        return;
    }
    socket_ = s;
    emscripten_websocket_set_onopen_callback(s, this, on_open);
    emscripten_websocket_set_onmessage_callback(s, this, on_message);
    emscripten_websocket_set_onerror_callback(s, this, on_error);
    emscripten_websocket_set_onclose_callback(s, this, on_close);
}

WebSocketLink::~WebSocketLink() {
    if (socket_ > 0) {
        if (why_.empty()) emscripten_websocket_close(socket_, 1000, "");
        // Its callbacks go with it: none reaches this link once it is gone.
        emscripten_websocket_delete(socket_);
    }
}

void WebSocketLink::opened() {
    open_ = true;
    flush();
}

void WebSocketLink::arrived(const uint8_t* data, size_t size) {
    if (received_.size() + size > received_limit) return fail("the peer sent more than the game reads");
    received_.insert(received_.end(), data, data + size);
}

void WebSocketLink::closed(const std::string& why) {
    open_ = false;
    fail(why);
}

bool WebSocketLink::flush() {
    if (!open_ || unsent_.empty()) return true;
    if (emscripten_websocket_send_binary(socket_, unsent_.data(), static_cast<uint32_t>(unsent_.size())) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        fail("the link broke");
        return false;
    }
    unsent_.clear();
    return true;
}

bool WebSocketLink::send(const uint8_t* data, size_t size) {
    if (!why_.empty()) return false;
    unsent_.insert(unsent_.end(), data, data + size);
    if (!flush()) return false;
    unsigned long long buffered = 0;
    emscripten_websocket_get_buffered_amount(socket_, &buffered);
    if (unsent_.size() + buffered > unsent_limit) {
        fail("the peer stopped reading");
        return false;
    }
    return true;
}

bool WebSocketLink::receive(std::vector<uint8_t>& in) {
    // What came before the link went is still read.
    in.insert(in.end(), received_.begin(), received_.end());
    received_.clear();
    if (!why_.empty()) return false;
    flush();
    return why_.empty();
}

void WebSocketLink::close(int) {
    if (socket_ <= 0 || !why_.empty()) return;
    flush();
    emscripten_websocket_close(socket_, 1000, "");
    fail("the link was closed here");
}

}  // namespace net
