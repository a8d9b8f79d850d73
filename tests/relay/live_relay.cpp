/*
 * Starts the relay program as a child process and talks to it over loopback as desktop clients
 * (plain TCP) and web clients (WebSocket) do. LiveRelay learns the port from the child's standard
 * output, keeps its standard error in a temporary file for log(), and stops and reaps it at the
 * end. Both clients' fill() adds received bytes to one shared buffer, from which next() cuts whole
 * messages against a deadline. pair_up takes two clients through the opening exchange in its fixed
 * order: create, room, join, paired.
 */
#include "live_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace relay_test {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Part of a millisecond
// is cut off, so the last fraction counts as 0.
int ms_left(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Owns the socket it is given and closes it when destroyed.
class DesktopClient : public Client {
public:
    explicit DesktopClient(int fd) : fd_(fd) {}
    ~DesktopClient() override {
        if (fd_ >= 0) close(fd_);
    }
    Kind kind() const override { return Kind::desktop; }
    bool send(const Bytes& bytes) override {
        size_t at = 0;
        while (at < bytes.size()) {
            // One call may take only part of the bytes, so the loop goes on from `at`.
            // MSG_NOSIGNAL turns a write to a closed connection into a plain error; without it
            // SIGPIPE would kill the whole test program.
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

protected:
    bool fill(milliseconds wait) override {
        if (closed_) return false;
        pollfd p{fd_, POLLIN, 0};
        // A timeout returns false but leaves closed_ unset, so the client can be read again later.
        // Only an end of stream or a recv error below marks it closed.
        if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        uint8_t buf[8192];
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.insert(buffer_.end(), buf, buf + n);
        return true;
    }

private:
    int fd_;
};

// Each operation is started asynchronously and then run to its end on the calling thread, because
// the stream's timeouts act only on asynchronous operations. To the caller it still looks like a
// blocking call with a bound.
class WebClient : public Client {
public:
    WebClient() : ws_(io_) {}
    Kind kind() const override { return Kind::web; }

    // Returns 0 if the socket can't be opened, bound or connected, and otherwise the status of the
    // handshake's response; web() keeps the client only on 101. The socket is bound to `source`
    // before connecting, so the relay sees that address as the peer's.
    int open(unsigned port, const std::string& source, const std::optional<std::string>& origin) {
        beast::error_code ec;
        auto& sock = beast::get_lowest_layer(ws_).socket();
        sock.open(tcp::v4(), ec);
        if (!ec) sock.bind(tcp::endpoint(asio::ip::make_address(source), 0), ec);
        if (ec) return 0;
        const tcp::endpoint relay(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
        bool done = false;
        beast::get_lowest_layer(ws_).async_connect(relay, [&](beast::error_code e) {
            ec = e;
            done = true;
        });
        run();
        if (!done || ec) return 0;
        const std::string host = "127.0.0.1:" + std::to_string(port);
        // With no origin given, the page poses as one served from the relay's own address. An
        // empty origin sends no Origin header at all, and other text is sent as it stands.
        const std::string from = origin ? *origin : "http://" + host;
        ws_.set_option(websocket::stream_base::decorator([from](websocket::request_type& r) {
            if (!from.empty()) r.set(beast::http::field::origin, from);
        }));
        ws_.binary(true);
        websocket::response_type res;
        done = false;
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
        ws_.async_handshake(res, host, "/relay", [&](beast::error_code e) {
            ec = e;
            done = true;
        });
        run();
        // Takes the deadline off again; left on, it would also count against the next operation.
        beast::get_lowest_layer(ws_).expires_never();
        return static_cast<int>(res.result_int());
    }

    bool send(const Bytes& bytes) override {
        beast::error_code ec;
        bool done = false;
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
        ws_.async_write(asio::buffer(bytes), [&](beast::error_code e, size_t) {
            ec = e;
            done = true;
        });
        run();
        beast::get_lowest_layer(ws_).expires_never();
        return done && !ec;
    }

protected:
    bool fill(milliseconds wait) override {
        if (closed_) return false;
        beast::error_code ec;
        bool done = false;
        beast::flat_buffer buf;
        beast::get_lowest_layer(ws_).expires_after(wait);
        ws_.async_read(buf, [&](beast::error_code e, size_t) {
            ec = e;
            done = true;
        });
        run();
        beast::get_lowest_layer(ws_).expires_never();
        if (!done || ec) {
            // A timeout closes the stream as well: a page's client is only
            // ever left waiting in a test that has failed.
            closed_ = true;
            return false;
        }
        const auto data = buf.data();
        const uint8_t* p = static_cast<const uint8_t*>(data.data());
        const size_t n = data.size();
        // A web client must get exactly one whole message per WebSocket message. Length bytes 1
        // and 4 mean 260 bytes of payload, so n must be header_size + 260. The size test comes
        // first so that a short one is not read past its end. The bytes are buffered either way;
        // only the flag records the breach.
        if (n < net::header_size || n != net::header_size + (static_cast<size_t>(p[1]) << 8 | p[2]))
            whole_messages_ = false;
        buffer_.insert(buffer_.end(), p, p + n);
        return true;
    }

private:
    void run() {
        // An io_context that has run out of work stays stopped, and without the restart each later
        // run would return at once with its operation not done.
        io_.restart();
        io_.run();
    }
    // Declared before ws_, which is built on it and so must be destroyed first.
    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
};

}  // namespace

// If the file, the pipe or the port line fails, the constructor just ends early or leaves port_
// unset, so a test has to look at the port before it connects.
LiveRelay::LiveRelay(const std::vector<std::string>& flags) {
    // A writable array, since mkstemp puts the real name in place of the X's.
    char log_template[] = "/tmp/harmoa-relay-test-XXXXXX";
    const int log_fd = mkstemp(log_template);
    if (log_fd < 0) return;
    log_path_ = log_template;
    int out[2];
    if (pipe(out) != 0) {
        close(log_fd);
        return;
    }
    // The `timeout` command kills the relay after 300 seconds, so that one left behind by a
    // crashed test does not live on. Port 0 has the system choose a free port.
    std::vector<std::string> args = {"timeout", "-s", "KILL", "300", HARMOA_RELAY_PATH, "--port", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(log_fd, 2);
        close(out[0]);
        close(out[1]);
        close(log_fd);
        std::vector<char*> argv;
        // These pointers lead into the strings of `args`, which must stay unchanged until execvp
        // has run.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("timeout", argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers and output buffers the child
        // copied from the test program.
        _exit(127);
    }
    // The parent must drop its own write end, or a relay that dies early would never show as end
    // of file in the loop below.
    close(out[1]);
    close(log_fd);
    // The port line, within a bounded wait.
    std::string line;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, ms_left(until)) <= 0) break;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    port_line_ = line;
    unsigned port = 0;
    char rest = 0;
    // Wants both the number and the newline after it: "relay port 47131\n" gives 2 matches and
    // port 47131. A line cut off before its newline gives 1, so half a number is never taken for
    // the port.
    if (std::sscanf(line.c_str(), "relay port %u%c", &port, &rest) == 2 && rest == '\n') port_ = port;
}

// Returns the exit status, or 128 plus the signal number if a signal ended the process (SIGKILL,
// 9, gives 137). It is -1 if nothing was running or the wait ran out and the process had to be
// killed. pid_ is cleared once the child is reaped, so a second call, or the destructor, can't
// signal a process that has since got the same number.
int LiveRelay::terminate(milliseconds wait) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const auto until = Clock::now() + wait;
    int status = 0;
    for (;;) {
        // WNOHANG makes this a check and not a wait, so the deadline can be tested every 10 ms.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (Clock::now() >= until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        usleep(10'000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

LiveRelay::~LiveRelay() {
    if (pid_ > 0) terminate(milliseconds(3000));
    if (!log_path_.empty()) unlink(log_path_.c_str());
}

// Reads the file afresh on each call, so while the relay runs it gives what has been written so
// far.
std::string LiveRelay::log() const {
    std::ifstream in(log_path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Bytes create_bytes(uint16_t version) {
    net::RelayMessage m = net::relay_create();
    // Overwrites the version so that a test can pose as a game of another one.
    m.version = version;
    Bytes out;
    net::encode_relay(m, out);
    return out;
}

Bytes join_bytes(const net::Code& code, uint16_t version) {
    net::RelayMessage m = net::relay_join(code);
    m.version = version;
    Bytes out;
    net::encode_relay(m, out);
    return out;
}

// The length goes in two bytes, high byte first: 300 bytes of payload give 1 and 44. The payload
// must therefore be no longer than 65535 bytes.
Bytes game_message(uint8_t type, const Bytes& payload) {
    Bytes out(net::header_size + payload.size());
    out[0] = type;
    out[1] = static_cast<uint8_t>(payload.size() >> 8);
    out[2] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + net::header_size);
    return out;
}

Bytes Message::bytes() const { return game_message(type, payload); }

// Looks in the buffer before it reads, so messages that came in together are handed out one by
// one, even after the peer has closed. A partial message stays buffered for a later call. The
// deadline covers all the reads together.
std::optional<Message> Client::next(milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
        if (buffer_.size() >= net::header_size) {
            const size_t n = static_cast<size_t>(buffer_[1]) << 8 | buffer_[2];
            if (buffer_.size() >= net::header_size + n) {
                Message m;
                m.type = buffer_[0];
                m.payload.assign(buffer_.begin() + net::header_size, buffer_.begin() + static_cast<long>(net::header_size + n));
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(net::header_size + n));
                return m;
            }
        }
        if (closed_ || !fill(milliseconds(ms_left(until)))) return std::nullopt;
    }
}

bool Client::closed_within(milliseconds wait) {
    // The end of the stream shows only after the data before it has been read. That data stays in
    // the buffer, where next() can still find it.
    const auto until = Clock::now() + wait;
    while (!closed_ && Clock::now() < until) fill(milliseconds(ms_left(until)));
    return closed_;
}

// Gives a connected socket that the caller must close, or -1. Binding to `source` first lets one
// machine appear to the relay under several loopback addresses.
int connect_from(const std::string& source, unsigned port, int receive_buffer) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set before connect, because the TCP window scale is settled in the handshake.
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<Client> desktop(unsigned port, const std::string& source, int receive_buffer) {
    const int fd = connect_from(source, port, receive_buffer);
    if (fd < 0) return nullptr;
    return std::make_unique<DesktopClient>(fd);
}

WebResult web(unsigned port, const std::string& source, std::optional<std::string> origin) {
    auto c = std::make_unique<WebClient>();
    WebResult r;
    r.status = c->open(port, source, origin);
    if (r.status == 101) r.client = std::move(c);
    return r;
}

// On failure it returns an empty Pair, which closes whatever was opened, and writes the step that
// failed to `why`, which must not be null.
Pair pair_up(unsigned port, Client::Kind host, Client::Kind guest, std::string* why, const std::string& source,
            int guest_receive_buffer) {
    // The receive buffer applies to a desktop client only; a web client ignores it.
    auto open = [&](Client::Kind k, int receive_buffer) -> std::unique_ptr<Client> {
        if (k == Client::Kind::desktop) return desktop(port, source, receive_buffer);
        return web(port, source).client;
    };
    Pair p;
    p.host = open(host, 0);
    if (!p.host || !p.host->send(create_bytes())) {
        *why = "the host could not connect";
        return {};
    }
    auto room = p.host->next();
    net::RelayMessage m;
    // The message is put back into bytes because the decoder works on the raw form, header
    // included.
    if (!room || net::decode_relay(room->bytes().data(), room->bytes().size(), m).status != net::Decoded::message ||
        m.type != net::RelayType::room) {
        *why = "the host got no room";
        return {};
    }
    p.code = m.code;
    p.guest = open(guest, guest_receive_buffer);
    if (!p.guest || !p.guest->send(join_bytes(p.code))) {
        *why = "the guest could not connect";
        return {};
    }
    // Both must be told, with an empty payload, before the pair is handed over, so a test starts
    // with nothing of the opening left unread.
    for (Client* c : {p.host.get(), p.guest.get()}) {
        auto paired = c->next();
        if (!paired || paired->type != static_cast<uint8_t>(net::RelayType::paired) || !paired->payload.empty()) {
            *why = c == p.host.get() ? "the host was not told paired" : "the guest was not told paired";
            return {};
        }
    }
    return p;
}

// Reads until the relay closes the connection, or for the whole of `wait` if it stays open. A
// reply without the blank line after its headers leaves headers and body empty.
HttpReply http_get(unsigned port, const std::string& request, milliseconds wait) {
    HttpReply r;
    const int fd = connect_from("127.0.0.1", port);
    if (fd < 0) return r;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool closed = false;
    const Bytes got = read_until_closed(fd, wait, &closed);
    close(fd);
    const std::string text(got.begin(), got.end());
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    // Keeps the line end of the last header, so each header line ends in \r\n and can be searched
    // for in that form; the body starts after all four characters.
    r.headers = text.substr(0, end + 2);
    r.body = text.substr(end + 4);
    std::sscanf(r.headers.c_str(), "HTTP/1.1 %d", &r.status);
    return r;
}

// `closed` tells a finished stream from a wait that ran out; a reset counts as closed too. Bytes
// read so far are returned in both cases, and the socket stays the caller's to close.
Bytes read_until_closed(int fd, milliseconds wait, bool* closed) {
    Bytes out;
    *closed = false;
    const auto until = Clock::now() + wait;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms_left(until)) <= 0) return out;
        uint8_t buf[65536];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            *closed = true;
            return out;
        }
        out.insert(out.end(), buf, buf + n);
    }
}

// Lifts the soft limit on open files to the hard one, which needs no special rights, so that a
// test can hold many connections. If it fails, the old limit stays.
void raise_file_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace relay_test
