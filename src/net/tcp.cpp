/*
 * Carries a game's bytes between two machines over non-blocking TCP, with Winsock and POSIX
 * differences kept in the small helpers at the top. connect_to() and TcpListener::accept() both
 * hand out a TcpLink whose socket is already non-blocking and sends small messages at once. A link
 * queues what it sends in unsent_ and writes as much as the system takes, on send() and again on
 * receive(). Its first error is kept in why_, which stops further sending, and close() gives
 * queued bytes a limited time to leave. The parsers turn typed text into an address, and
 * local_addresses() lists what a host can show its guest.
 */
#include "tcp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace net {

namespace {

#if defined(_WIN32)
using Socket = SOCKET;
// INVALID_SOCKET is all ones in an unsigned type, so as an intptr_t it is -1, the same value POSIX
// uses.
const intptr_t no_socket = static_cast<intptr_t>(INVALID_SOCKET);
int last_error() { return WSAGetLastError(); }
bool would_block(int e) { return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS; }
void close_socket(intptr_t s) { closesocket(static_cast<Socket>(s)); }
const int shut_write = SD_SEND;
const int send_flags = 0;
std::string error_text(int e) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(e), 0, text,
                   sizeof text, nullptr);
    // The system's messages end in a full stop and a line break, which would split the longer line
    // this text is put into. An unknown code gives no text, so its number is shown.
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(e) : s;
}
#else
using Socket = int;
const intptr_t no_socket = -1;
int last_error() { return errno; }
// EINTR counts too: a call cut short by a signal is tried again later and does not break the link.
// EINPROGRESS is what a non-blocking connect() gives while it is under way.
bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS || e == EINTR; }
void close_socket(intptr_t s) { close(static_cast<Socket>(s)); }
const int shut_write = SHUT_WR;
// A peer gone mid-write is an error to handle, not a signal that ends the game.
const int send_flags = MSG_NOSIGNAL;
std::string error_text(int e) { return std::strerror(e); }
#endif

Socket raw(intptr_t s) { return static_cast<Socket>(s); }

// Winsock is started once, for the life of the program.
bool start_network(std::string* why) {
#if defined(_WIN32)
    // The static keeps the first result, so later calls neither start Winsock again nor lose the
    // reason it failed. WSAStartup returns its error code directly.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        if (why) *why = "cannot start the network: " + error_text(started);
        return false;
    }
#else
    (void)why;
#endif
    return true;
}

bool make_nonblocking(intptr_t s) {
#if defined(_WIN32)
    u_long on = 1;
    return ioctlsocket(raw(s), FIONBIO, &on) == 0;
#else
    // The flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = fcntl(raw(s), F_GETFL, 0);
    return flags >= 0 && fcntl(raw(s), F_SETFL, flags | O_NONBLOCK) == 0;
#endif
}

// Without TCP_NODELAY the system may hold a small message back until earlier ones are
// acknowledged, which would add to the delay of each frame's keys.
bool set_no_delay(intptr_t s) {
    int on = 1;
    return setsockopt(raw(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

std::string address_text(const sockaddr* a, socklen_t size) {
    char host[NI_MAXHOST] = {};
    // NI_NUMERICHOST keeps this from looking up a name, which could block. The "?" for a failure
    // is filtered out again in local_addresses().
    if (getnameinfo(a, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "?";
    return host;
}

// Whether `s` becomes readable (or writable) within `ms`.
bool ready(const std::vector<intptr_t>& sockets, bool for_writing, int ms) {
    if (sockets.empty()) return false;
    fd_set set;
    FD_ZERO(&set);
    Socket highest = 0;
    for (intptr_t s : sockets) {
        FD_SET(raw(s), &set);
        highest = std::max(highest, raw(s));
    }
    // select() takes seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us.
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    const int n = select(static_cast<int>(highest) + 1, for_writing ? nullptr : &set, for_writing ? &set : nullptr,
                         nullptr, &tv);
    // A timeout gives 0 and an error a negative number, and both count as not ready.
    return n > 0;
}

// A port as it follows a colon; false when it is not one.
bool port_of(const std::string& text, uint16_t* port) { return parse_port(text, false, port); }

// One message's worth of bytes is tiny; a peer that lets this much pile up
// unread has stopped reading, and waiting on it would stall this side too.
const size_t unsent_limit = 64 * 1024;
// How much one receive() reads at most, so a flood cannot hold a frame.
const size_t receive_limit = 64 * 1024;

}  // namespace

bool parse_port(const std::string& text, bool any_allowed, uint16_t* out) {
    // At most five digits and nothing else, so stol cannot throw or overflow: the largest value it
    // can meet is 99999, which the range check below then refuses.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long v = std::stol(text);
    if (v > 65535 || (v == 0 && !any_allowed)) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

// Reads "host", "host:port", "[IPv6]:port" or a bare IPv6 address, and port_if_none stands when no
// port is given. *out is written only on success, so a caller's old address survives a bad one.
bool parse_address(const std::string& text, Address* out, std::string* why, uint16_t port_if_none) {
    Address a;
    a.port = port_if_none;
    auto fail = [&](const char* what) {
        if (why) *why = std::string(what) + ": " + text;
        return false;
    };
    if (text.empty()) return fail("no address");
    if (text.front() == '[') {
        // A position of 1 means nothing stands between the brackets. What follows them must be
        // empty or a colon and a port, so "[::1]:5000" gives ::1 and 5000 while "[::1]5000" is
        // refused.
        const size_t close = text.find(']');
        if (close == std::string::npos || close == 1) return fail("an IPv6 address without its closing bracket");
        a.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !port_of(rest.substr(1), &a.port))) return fail("not a port");
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        // With two colons or more, a port at the end could not be told from the address's last
        // group, so the whole text is the host; a port needs the bracketed form.
        a.host = text;  // an IPv6 address on its own
    } else {
        const size_t colon = text.find(':');
        // Without a colon the position is npos and substr takes the whole text. For ":5000" the
        // host comes out empty and is refused below.
        a.host = text.substr(0, colon);
        if (colon != std::string::npos && !port_of(text.substr(colon + 1), &a.port)) return fail("not a port");
    }
    if (a.host.empty()) return fail("no address");
    // Names and addresses are letters, digits and . - : % (a zone); nothing
    // else reaches the resolver.
    if (a.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:%_") !=
            std::string::npos ||
        a.host.size() > 253)
        return fail("not an address or a name");
    *out = a;
    return true;
}

// The link owns the socket from here on.
TcpLink::TcpLink(intptr_t socket, std::string peer) : socket_(socket), peer_(std::move(peer)) {}

// Destruction closes at once, without sending what is left in unsent_; call close() first when the
// last message matters.
TcpLink::~TcpLink() {
    if (socket_ != no_socket) close_socket(socket_);
}

void TcpLink::fail(const std::string& why) {
    // The first reason is kept, since errors that follow a broken link would only hide its cause.
    if (why_.empty()) why_ = why;
}

bool TcpLink::no_delay() const {
    int on = 0;
    socklen_t size = sizeof on;
    return getsockopt(raw(socket_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), &size) == 0 && on != 0;
}

// Returns true even when bytes are left over, so callers look at unsent_ to know. With 100 bytes
// queued and room for 60, the loop ends on would-block with sent at 60, and the last 40 move to
// the front for the next call.
bool TcpLink::flush() {
    size_t sent = 0;
    while (sent < unsent_.size()) {
        const auto n = ::send(raw(socket_), reinterpret_cast<const char*>(unsent_.data() + sent),
                              static_cast<int>(unsent_.size() - sent), send_flags);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int e = last_error();
        if (n < 0 && would_block(e)) break;
        fail("the link broke: " + error_text(e));
        return false;
    }
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(sent));
    return true;
}

// New bytes go behind the queued ones, so order holds. True means sent or queued, not that the
// peer has them.
bool TcpLink::send(const uint8_t* data, size_t size) {
    if (!why_.empty()) return false;
    unsent_.insert(unsent_.end(), data, data + size);
    if (!flush()) return false;
    // Checked after the flush, so only bytes the system would not take count towards the limit.
    if (unsent_.size() > unsent_limit) {
        fail("the peer stopped reading");
        return false;
    }
    return true;
}

// Appends to `in`, and may do so even when it returns false, so the caller should use those bytes
// before giving the link up.
bool TcpLink::receive(std::vector<uint8_t>& in) {
    if (socket_ == no_socket) return false;
    // A failed send does not stop the read: what the peer sent before the
    // link broke (its farewell among it) is still there to be read.
    if (why_.empty() && !unsent_.empty()) flush();
    uint8_t chunk[4096];
    size_t got = 0;
    // The limit is tested between chunks, so a call may pass it by less than one chunk: at 65535
    // bytes it still reads up to 4096 more.
    while (got < receive_limit) {
        const auto n = ::recv(raw(socket_), reinterpret_cast<char*>(chunk), static_cast<int>(sizeof chunk), 0);
        if (n > 0) {
            in.insert(in.end(), chunk, chunk + n);
            got += static_cast<size_t>(n);
            continue;
        }
        // Zero bytes from recv() means the peer has ended its sending side and nothing more will
        // come.
        if (n == 0) {
            fail("the peer closed the link");
            return false;
        }
        const int e = last_error();
        if (would_block(e)) break;
        fail("the link broke: " + error_text(e));
        return false;
    }
    return why_.empty();
}

// Both stages below share one deadline, so `ms` bounds them together. A link that has already
// failed skips both and is closed at once.
void TcpLink::close(int ms) {
    if (socket_ == no_socket) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto left = [&] {
        const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Held at 0 once the deadline is past, so select() is not given a negative time.
        return static_cast<int>(std::max<long long>(0, d.count()));
    };
    // What is queued goes first (the farewell among it).
    while (why_.empty() && !unsent_.empty() && left() > 0) {
        if (!flush()) break;
        // Sleeps until the socket has room again, where looping on flush() alone would spin.
        if (!unsent_.empty()) ready({socket_}, true, left());
    }
    // Then this end says it is done, and reads until the peer's end closes
    // too: a socket closed with bytes unread resets the link, and a peer
    // told so may drop what it had not yet read, the farewell with it.
    if (why_.empty()) {
        ::shutdown(raw(socket_), shut_write);
        uint8_t chunk[4096];
        // What arrives here is thrown away; the loop ends on the peer's close, an error or the
        // deadline.
        while (left() > 0 && ready({socket_}, false, left())) {
            const auto n = ::recv(raw(socket_), reinterpret_cast<char*>(chunk), static_cast<int>(sizeof chunk), 0);
            if (n == 0 || (n < 0 && !would_block(last_error()))) break;
        }
    }
    close_socket(socket_);
    // A second close() or the destructor now leaves the number alone, which the system may by then
    // have given to another socket. The reason set next makes later sends fail before they touch
    // the socket.
    socket_ = no_socket;
    fail("the link was closed here");
}

void TcpLink::wait(int ms) {
    // Returns early when there is something to read, and at once on a failed or closed link.
    if (why_.empty()) ready({socket_}, false, ms);
}

// Blocks until one of the host's addresses answers or all have been tried. It returns null on
// failure, with the last address's reason in *why.
std::unique_ptr<TcpLink> connect_to(const Address& to, int timeout_ms, std::string* why) {
    if (!start_network(why)) return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(to.port);
    const int r = getaddrinfo(to.host.c_str(), port.c_str(), &hints, &found);
    if (r != 0) {
        if (why) *why = "cannot find " + to.host + ": " + gai_strerror(r);
        return nullptr;
    }
    // The addresses share this deadline: with 5000 ms, if the first is refused after 200, the
    // second has 4800 left. The name lookup above is not counted in it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string last = "no address to try";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const intptr_t s = static_cast<intptr_t>(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
        if (s == no_socket) {
            last = error_text(last_error());
            continue;
        }
        const std::string peer = address_text(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen));
        // Non-blocking comes before connect(), so that connect() returns at once and the wait is
        // bounded by ready() and not by the system's own, longer timeout. A connect still under
        // way counts as up.
        bool up = make_nonblocking(s);
        if (up && connect(raw(s), a->ai_addr, static_cast<socklen_t>(a->ai_addrlen)) != 0) {
            const int e = last_error();
            up = would_block(e);
            if (!up) last = error_text(e);
        }
        if (up) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            int error = 0;
            socklen_t size = sizeof error;
            if (!ready({s}, true, static_cast<int>(std::max<long long>(0, left.count())))) {
                up = false;
                last = "no answer in time";
            } else if (getsockopt(raw(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
                       error != 0) {
                up = false;
                last = error_text(error);
            }
        }
        if (up && set_no_delay(s)) {
            freeaddrinfo(found);
            return std::unique_ptr<TcpLink>(new TcpLink(s, peer));
        }
        // Each way of failing for this address ends here, so its socket is closed before the next
        // one is tried.
        close_socket(s);
    }
    freeaddrinfo(found);
    if (why) *why = "cannot connect to " + to.host + " port " + port + ": " + last;
    return nullptr;
}

// Stops at the first family that can be bound. Port 0 lets the system choose one, and port_ then
// holds the choice.
TcpListener::TcpListener(uint16_t port) {
    if (!start_network(&why_)) return;
    // One IPv6 socket that takes IPv4 too where the system allows, else IPv4
    // alone.
    for (int family : {AF_INET6, AF_INET}) {
        const intptr_t s = static_cast<intptr_t>(socket(family, SOCK_STREAM, IPPROTO_TCP));
        if (s == no_socket) continue;
        sockaddr_storage at{};
        socklen_t size;
        if (family == AF_INET6) {
            int off = 0;
            // IPv6 sockets may default to IPv6 alone, so the option is turned off explicitly. A
            // system that refuses leaves a listener that still serves IPv6.
            setsockopt(raw(s), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof off);
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&at);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_any;
            a6->sin6_port = htons(port);
            size = sizeof(sockaddr_in6);
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&at);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_ANY);
            a4->sin_port = htons(port);
            size = sizeof(sockaddr_in);
        }
#if !defined(_WIN32)
        // A host started again at once finds its port free, not held by the
        // last game's closing connection. (Windows' option of that name lets
        // another program take a port in use, so it is left alone there.)
        int on = 1;
        setsockopt(raw(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
#endif
        if (bind(raw(s), reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(raw(s), 4) != 0 ||
            !make_nonblocking(s)) {
            // The error is read before close_socket(), which could replace it.
            why_ = "cannot listen on port " + std::to_string(port) + ": " + error_text(last_error());
            close_socket(s);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t bound_size = sizeof bound;
        // Reads the port back from the socket, as the one asked for may have been 0.
        getsockname(raw(s), reinterpret_cast<sockaddr*>(&bound), &bound_size);
        port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        sockets_.push_back(s);
        // Drops a reason left by a failed IPv6 try, since IPv4 then succeeded.
        why_.clear();
        return;
    }
}

// Links already accepted have sockets of their own and stay open.
TcpListener::~TcpListener() {
    for (intptr_t s : sockets_) close_socket(s);
}

// Never waits, as the listening socket is non-blocking. Null means no caller is ready or the one
// taken could not be set up; each call gives one link at most.
std::unique_ptr<TcpLink> TcpListener::accept() {
    for (intptr_t l : sockets_) {
        sockaddr_storage from{};
        socklen_t size = sizeof from;
        const intptr_t s = static_cast<intptr_t>(::accept(raw(l), reinterpret_cast<sockaddr*>(&from), &size));
        if (s == no_socket) continue;
        // Set on each accepted socket because Linux does not pass the listener's non-blocking mode
        // on to it.
        if (!make_nonblocking(s) || !set_no_delay(s)) {
            close_socket(s);
            continue;
        }
        return std::unique_ptr<TcpLink>(new TcpLink(s, address_text(reinterpret_cast<sockaddr*>(&from), size)));
    }
    return nullptr;
}

// Returns at once when listening failed, since ready() answers false for an empty list.
void TcpListener::wait(int ms) { ready(sockets_, false, ms); }

std::vector<std::string> local_addresses() {
    std::vector<std::string> out;
#if defined(_WIN32)
    if (!start_network(nullptr)) return out;
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0) return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return out;
    for (addrinfo* a = found; a; a = a->ai_next) out.push_back(address_text(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen)));
    freeaddrinfo(found);
#else
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return out;
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        // An interface may have no address at all, so that is checked before its family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        out.push_back(address_text(i->ifa_addr, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)));
    }
    freeifaddrs(all);
#endif
    // Addresses only this machine reaches, or that need a zone to be joined.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const std::string& a) {
                                 return a == "?" || a == "::1" || a.rfind("127.", 0) == 0 || a.rfind("fe80", 0) == 0;
                             }),
              out.end());
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        // IPv4 first: shorter to read out and type.
        const bool a4 = a.find(':') == std::string::npos, b4 = b.find(':') == std::string::npos;
        return a4 != b4 ? a4 : a < b;
    });
    // unique() removes only neighbours that are equal, so it depends on the sort above.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace net
