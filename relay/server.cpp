/*
 * Carries bytes between TCP peers and a Hub, and serves a page's files on the same port. Each
 * accepted socket becomes a Conn, whose first byte decides between the raw protocol and HTTP; an
 * HTTP request for /relay may then turn it into a WebSocket. Bytes received go to the hub, and
 * Server::settle carries out the orders it leaves, telling a Conn to send, finish or drop. One
 * thread runs the handlers, so shared state needs no locks, but a handler can run after its
 * connection was closed, which is why closed_ is tested before a connection is used again.
 */
#include "server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace relay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The steady clock does not jump when the system time is set, so intervals stay true. The value is
// no date; only differences between two of them mean something.
Millis now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Also given to the hub as its logger. The line is joined first so that it leaves in a single
// write.
void log_line(const std::string& line) {
    const std::string out = "harmoa-relay: " + line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// An IPv4 peer that arrives on the dual-stack socket has a mapped IPv6 address (::ffff:a.b.c.d),
// so it takes the second branch with 16 bytes, not the first with 4.
Address address_of(const tcp::endpoint& ep) {
    const asio::ip::address a = ep.address();
    if (a.is_v4()) return Address::ipv4(a.to_v4().to_bytes());
    return Address::ipv6(a.to_v6().to_bytes());
}

// Requests one page connection may make before it is closed; a page
// loads a few dozen files.
const int most_requests = 200;
// A page's largest file (the game's .wasm) may take a while on a slow line.
const std::chrono::seconds response_time{120};
// The kernel's send buffer for a player (Linux doubles it): a few
// seconds of the game's messages. The default grows to megabytes, and
// every byte of it would hide a player who stopped reading from the send
// queue's limit.
const int player_send_buffer = 32 * 1024;

// These texts live as long as the program because respond sends a view of the bytes, not a copy,
// and returns before they are written.
const std::string not_found = "not found\n";
const std::string not_allowed = "only GET and HEAD\n";
const std::string forbidden = "a WebSocket from another page\n";

class Server;

// One peer's connection. The server's map holds one reference and each pending handler holds
// another through `self`, so the object outlives its removal from the map until its last handler
// has run.
class Conn : public std::enable_shared_from_this<Conn> {
public:
    Conn(Server& server, tcp::socket socket, ClientId id);
    void start() { read_raw(); }
    void on_order(Order::What what);
    void close_now(const std::string& why);

private:
    enum class Mode { raw, http, ws };

    void read_raw();
    void to_http(size_t n);
    void read_request();
    void on_request();
    void respond(http::status status, const std::string* text, const WebFile* file, bool head, bool keep);
    void upgrade();
    void read_ws();
    void pump();
    void write_ws(size_t i, size_t at);
    void wrote(const beast::error_code& ec);
    void shut();
    void small_send_buffer(tcp::socket& s);
    tcp::socket& socket();

    Server& server_;
    ClientId id_;
    // Tells which of socket_, http_ and ws_ owns the connection now. It moves only forward, raw to
    // http to ws, and must change together with the move of the socket.
    Mode mode_ = Mode::raw;
    tcp::socket socket_;
    std::optional<beast::tcp_stream> http_;
    std::optional<websocket::stream<beast::tcp_stream>> ws_;
    std::array<uint8_t, 4096> read_buf_{};
    // In HTTP it keeps bytes read past the current request for the next one; after the upgrade it
    // holds one WebSocket message at a time.
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    // A member, not a local, because the asynchronous write reads it after respond has returned.
    http::response<http::span_body<const char>> res_;
    int requests_ = 0;
    Millis request_started_ = 0;
    // The bytes being written. While writing_ is set the write still points into them, so nothing
    // may refill or clear this.
    Outbox flight_;
    bool first_ = true;
    bool writing_ = false;
    // The stages of an orderly end: finishing_ still sends what is queued, shutting_ has sent it
    // all and waits for the peer, closed_ is final. A drop or an error goes straight to closed_.
    bool finishing_ = false;
    bool shutting_ = false;
    bool closed_ = false;
    asio::steady_timer close_timer_;
};

// Owns the hub, the listening socket and the connections. Its handlers capture a plain `this`, so
// it has to exist for as long as the io_context runs.
class Server {
public:
    Server(asio::io_context& io, const Options& o, const WebFiles* web)
        : io(io),
          options(o),
          web(web),
          hub(o.limits, net::new_code, log_line, o.verbose),
          acceptor_(io),
          tick_(io),
          stats_(io),
          retry_(io),
          signals_(io, SIGINT, SIGTERM) {}

    bool listen(std::string* why);
    void start();
    // Carries out the hub's orders, including those they give rise to.
    void settle();
    void gone(ClientId id, const std::string& why);

    asio::io_context& io;
    // Kept by reference, as web is by pointer: both must outlive the server, since responses are
    // written straight from web's bytes.
    const Options& options;
    const WebFiles* web;
    Hub hub;

private:
    void accept();
    void tick();
    void stats();
    void stop(int signal);

    tcp::acceptor acceptor_;
    asio::steady_timer tick_;
    asio::steady_timer stats_;
    asio::steady_timer retry_;
    asio::signal_set signals_;
    std::unordered_map<ClientId, std::shared_ptr<Conn>> conns_;
    // Set while settle's loop runs, so that a nested call returns at once and leaves its orders to
    // that loop.
    bool settling_ = false;
    bool stopping_ = false;
};

Conn::Conn(Server& server, tcp::socket socket, ClientId id)
    : server_(server), id_(id), socket_(std::move(socket)), close_timer_(server.io) {}

// After a move the earlier object no longer holds the connection, so closing must go through the
// layer that mode_ names.
tcp::socket& Conn::socket() {
    switch (mode_) {
    case Mode::http: return http_->socket();
    case Mode::ws: return beast::get_lowest_layer(*ws_).socket();
    case Mode::raw: break;
    }
    return socket_;
}

void Conn::small_send_buffer(tcp::socket& s) {
    beast::error_code ec;
    s.set_option(asio::socket_base::send_buffer_size(player_send_buffer), ec);
}

// Called from Server::settle only. Finish goes through pump so that queued bytes leave first,
// while drop abandons them.
void Conn::on_order(Order::What what) {
    switch (what) {
    case Order::send: pump(); break;
    case Order::finish:
        finishing_ = true;
        pump();
        break;
    case Order::drop: close_now("dropped"); break;
    }
}

// The one way a connection ends; only the first call counts, so a timer, a failed read and a
// failed write may all arrive here. The server drops its reference in gone, so the caller must
// hold one of its own. Other connections' orders may run before this returns.
void Conn::close_now(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    close_timer_.cancel();
    beast::error_code ec;
    socket().close(ec);
    server_.gone(id_, why);
}

// One read at a time, each handler starting the next. The loop stops for good when the connection
// closes or to_http takes the socket over.
void Conn::read_raw() {
    socket_.async_read_some(asio::buffer(read_buf_), [self = shared_from_this()](beast::error_code ec, size_t n) {
        if (self->closed_) return;
        if (ec) {
            self->close_now(ec == asio::error::eof ? "the peer closed" : ec.message());
            return;
        }
        // A closing connection is read only to drain it, so that the last
        // bytes it was sent are not lost to a reset.
        if (self->finishing_) {
            self->read_raw();
            return;
        }
        // Only the very first byte is examined; the rest of the connection stays with that choice.
        if (self->first_) {
            self->first_ = false;
            if (first_byte(self->read_buf_[0]) == FirstByte::http) {
                self->to_http(n);
                return;
            }
            self->small_send_buffer(self->socket_);
        }
        self->server_.hub.receive(self->id_, self->read_buf_.data(), n, now_ms());
        self->server_.settle();
        // settle may have carried out a drop of this very connection.
        if (!self->closed_) self->read_raw();
    });
}

// The bytes already read are the start of the request, so they are copied into buf_ for the parser
// to see before anything new. At most 4096 fit in read_buf_, which bounds n.
void Conn::to_http(size_t n) {
    server_.hub.http(id_);
    http_.emplace(std::move(socket_));
    mode_ = Mode::http;
    auto space = buf_.prepare(n);
    std::memcpy(space.data(), read_buf_.data(), n);
    buf_.commit(n);
    read_request();
}

// A parser reads one message only, so each request gets a new one, with its limits set again.
// Going over a limit ends the connection as a bad request.
void Conn::read_request() {
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(4 * 1024);
    request_started_ = now_ms();
    // The time covers the wait for the request as well as its arrival, so a kept connection that
    // asks for nothing more is closed by it too.
    http_->expires_after(std::chrono::milliseconds(server_.options.limits.handshake_timeout));
    http::async_read(*http_, buf_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (self->closed_) return;
        if (ec == http::error::end_of_stream) self->close_now("the peer closed");
        else if (ec == beast::error::timeout) self->close_now("an HTTP request too slow");
        else if (ec) self->close_now("a bad HTTP request: " + ec.message());
        else self->on_request();
    });
}

// Sorts a request into upgrade, refusal or file. The upgrade test comes first, so a WebSocket
// request never reaches the file table, and a refused one also ends the connection.
void Conn::on_request() {
    const auto& req = parser_->get();
    ++requests_;
    const std::string target(req.target());
    if (websocket::is_upgrade(req)) {
        // Without a '?' find gives npos and substr keeps the whole target; "/relay?x=1" is cut to
        // "/relay".
        if (target.substr(0, target.find('?')) != "/relay") {
            respond(http::status::not_found, &not_found, nullptr, false, false);
            return;
        }
        // A missing header gives an empty string, which origin_allowed refuses.
        const std::string origin(req[http::field::origin]);
        if (!origin_allowed(origin, std::string(req[http::field::host]), server_.options.allow_origins)) {
            log_line("connection " + std::to_string(id_) + ": WebSocket from origin '" + origin.substr(0, 200) +
                     "' refused");
            respond(http::status::forbidden, &forbidden, nullptr, false, false);
            return;
        }
        upgrade();
        return;
    }
    // The 200th request is still answered, but 200 < 200 is false, so the connection closes after
    // it.
    const bool keep = req.keep_alive() && requests_ < most_requests;
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        respond(http::status::method_not_allowed, &not_allowed, nullptr, false, false);
        return;
    }
    const bool head = req.method() == http::verb::head;
    const WebFile* file = server_.web ? server_.web->find(target) : nullptr;
    if (!file) respond(http::status::not_found, &not_found, nullptr, head, keep);
    else respond(http::status::ok, nullptr, file, head, keep);
}

// Exactly one of `text` and `file` is set, and `text` is read when `file` is null. The bytes are
// not copied, so they must stay in place until the write ends.
void Conn::respond(http::status status, const std::string* text, const WebFile* file, bool head, bool keep) {
    // Clears the fields of the previous response on a kept connection; Allow, for one, is set for
    // a single status only.
    res_ = {};
    res_.version(parser_->get().version());
    res_.result(status);
    res_.set(http::field::server, "harmoa-relay");
    res_.set(http::field::cache_control, "no-cache");
    res_.set("X-Content-Type-Options", "nosniff");
    if (status == http::status::method_not_allowed) res_.set(http::field::allow, "GET, HEAD");
    res_.set(http::field::content_type, file ? file->type : "text/plain; charset=utf-8");
    const std::string& bytes = file ? file->bytes : *text;
    // Must follow version(), since the Connection header depends on it: HTTP/1.1 needs "close" to
    // end, HTTP/1.0 needs "keep-alive" to go on.
    res_.keep_alive(keep);
    if (head) {
        // A HEAD answer states the length that GET would send, but carries no body.
        res_.content_length(bytes.size());
    } else {
        res_.body() = http::span_body<const char>::value_type(bytes.data(), bytes.size());
        res_.prepare_payload();
    }
    http_->expires_after(response_time);
    http::async_write(*http_, res_, [self = shared_from_this(), keep](beast::error_code ec, size_t) {
        if (self->closed_) return;
        if (ec) {
            self->close_now("an HTTP response not taken: " + ec.message());
        } else if (keep) {
            self->read_request();
        } else {
            beast::error_code ignored;
            self->http_->socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->close_now("HTTP done");
        }
    });
}

// Hands the connection from HTTP to a WebSocket stream. The options have to be set before
// async_accept, as they shape the handshake and its time limit.
void Conn::upgrade() {
    // The WebSocket stream keeps its own timeouts; a deadline left on the layer below would cut
    // the connection in the middle of play.
    http_->expires_never();
    ws_.emplace(std::move(*http_));
    http_.reset();
    mode_ = Mode::ws;
    websocket::permessage_deflate deflate;
    deflate.server_enable = false;
    deflate.client_enable = false;
    ws_->set_option(deflate);
    websocket::stream_base::timeout t;
    t.handshake_timeout = std::chrono::milliseconds(server_.options.limits.handshake_timeout);
    // A proxy in front (TLS) closes a WebSocket that stays silent: a room's
    // maker waits silent for its guest, and a hidden page's game sends
    // nothing. Pings every minute keep it open (a browser answers them
    // itself, hidden or not), and a page that answers none for two is gone.
    t.idle_timeout = std::chrono::seconds(120);
    t.keep_alive_pings = true;
    ws_->set_option(t);
    // A page sends a game message to a WebSocket message; a few together
    // are fine, more is not a page of ours.
    ws_->read_message_max(std::max<size_t>(4096, (server_.options.limits.max_message + net::header_size) * 16));
    // The default is text, which has to be valid UTF-8; the relayed bytes need not be.
    ws_->binary(true);
    ws_->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(http::field::server, "harmoa-relay"); }));
    ws_->async_accept(parser_->get(), [self = shared_from_this()](beast::error_code ec) {
        if (self->closed_) return;
        if (ec) {
            self->close_now("a WebSocket handshake failed: " + ec.message());
            return;
        }
        self->parser_.reset();
        // A client may not send frames before it has the handshake's answer, so leftovers are
        // discarded and read_ws starts with an empty buffer.
        self->buf_.consume(self->buf_.size());
        self->small_send_buffer(beast::get_lowest_layer(*self->ws_).socket());
        // request_started_ is reset for each request, so on a kept connection this is the time of
        // the upgrade request, not of the connection's opening.
        self->server_.hub.upgraded(self->id_, self->request_started_);
        self->server_.settle();
        if (!self->closed_) self->read_ws();
    });
}

// Each read completes with one whole message in buf_, which must be consumed before the next read
// or the two would run together.
void Conn::read_ws() {
    ws_->async_read(buf_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (self->closed_) return;
        if (ec) {
            self->close_now(ec == websocket::error::closed ? "the page closed" : ec.message());
            return;
        }
        // Once finishing, messages are read and thrown away; reading itself goes on, since that is
        // how the peer's close is noticed.
        if (!self->finishing_) {
            const auto data = self->buf_.data();
            self->server_.hub.receive(self->id_, static_cast<const uint8_t*>(data.data()), data.size(), now_ms());
        }
        self->buf_.consume(self->buf_.size());
        self->server_.settle();
        if (!self->closed_) self->read_ws();
    });
}

// Starts a write if none is under way. An order that comes during a write returns here without
// effect, and wrote calls pump again, so what gathered meanwhile goes out then.
void Conn::pump() {
    if (closed_ || writing_ || shutting_) return;
    // HTTP mode carries none of the hub's bytes: a send order does nothing and a finish closes at
    // once.
    if (mode_ == Mode::http) {
        if (finishing_) close_now("closed by the relay");
        return;
    }
    // False means the queue is empty, and only then may a finishing connection start to shut.
    if (!server_.hub.take(id_, flight_)) {
        if (finishing_) shut();
        return;
    }
    writing_ = true;
    if (mode_ == Mode::ws) {
        write_ws(0, 0);
        return;
    }
    asio::async_write(socket_, asio::buffer(flight_.bytes),
                      [self = shared_from_this()](beast::error_code ec, size_t) { self->wrote(ec); });
}

// Sends flight_ as one WebSocket message for each relayed one, in turn, because the stream allows
// a single write at a time. With sizes 5 and 7 it writes 5 bytes from 0, then 7 from 5, and at i =
// 2 calls wrote.
void Conn::write_ws(size_t i, size_t at) {
    if (i == flight_.messages.size()) {
        wrote({});
        return;
    }
    ws_->async_write(asio::buffer(flight_.bytes.data() + at, flight_.messages[i]),
                     [self = shared_from_this(), i, at](beast::error_code ec, size_t) {
                         if (ec) self->wrote(ec);
                         else self->write_ws(i + 1, at + self->flight_.messages[i]);
                     });
}

// The end of a whole batch, raw or WebSocket. writing_ is cleared first, or the pump below would
// return at once.
void Conn::wrote(const beast::error_code& ec) {
    writing_ = false;
    if (closed_) return;
    if (ec) {
        close_now("a write failed: " + ec.message());
        return;
    }
    // Reached only while the connection is open: after close_now the hub has already been told
    // that this id is gone.
    server_.hub.written(id_);
    pump();
}

// Runs once, as pump returns early when shutting_ is set. The timer bounds the wait for a peer
// that never closes its side.
void Conn::shut() {
    shutting_ = true;
    close_timer_.expires_after(std::chrono::milliseconds(server_.options.limits.close_wait));
    close_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->close_now("closed by the relay (its peer kept it open)");
    });
    if (mode_ == Mode::ws) {
        // The pending read may fail before this handler runs; whichever comes first closes, and
        // the other finds closed_ set.
        ws_->async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
            self->close_now("closed by the relay");
        });
        return;
    }
    // The reads go on until the peer closes too (or the timer runs out).
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
}

// Tries each address until one listens. With no --bind, a system without IPv6 fails the first try
// and gets plain IPv4 from the second. `why` has a meaning only on false, when it describes the
// last failure.
bool Server::listen(std::string* why) {
    beast::error_code ec;
    std::vector<tcp::endpoint> tries;
    const auto port = static_cast<unsigned short>(options.port);
    if (options.bind.empty()) {
        tries.push_back(tcp::endpoint(tcp::v6(), port));
        tries.push_back(tcp::endpoint(tcp::v4(), port));
    } else {
        const asio::ip::address a = asio::ip::make_address(options.bind, ec);
        if (ec) {
            *why = "--bind " + options.bind + " is not an IP address";
            return false;
        }
        tries.push_back(tcp::endpoint(a, port));
    }
    for (const tcp::endpoint& ep : tries) {
        ec = {};
        // A failed try may have left the acceptor open, and opening it again would be an error, so
        // each try begins with a new one.
        acceptor_ = tcp::acceptor(io);
        acceptor_.open(ep.protocol(), ec);
        // Lets a restarted relay bind while old connections on the port are still in TIME_WAIT.
        if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        // Dual stack: IPv4 peers reach an IPv6 "any" too.
        if (!ec && ep.address().is_v6() && ep.address().is_unspecified())
            acceptor_.set_option(asio::ip::v6_only(false), ec);
        if (!ec) acceptor_.bind(ep, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec) return true;
        *why = "cannot listen on port " + std::to_string(port) + ": " + ec.message();
    }
    return false;
}

// The port is read back from the socket, so for port 0 the line names the one the system chose.
// The flush matters when stdout is a pipe, which is otherwise buffered.
void Server::start() {
    std::printf("relay port %u\n", static_cast<unsigned>(acceptor_.local_endpoint().port()));
    std::fflush(stdout);
    signals_.async_wait([this](beast::error_code ec, int signal) {
        if (!ec) stop(signal);
    });
    accept();
    tick();
    stats();
}

// One accept is pending at a time, and each path through the handler starts the next, at once or
// after the retry delay, except when stopping.
void Server::accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping_) return;
        if (ec) {
            // Out of file descriptors, most likely: the others' connections
            // go on, and accepting resumes in a moment.
            log_line("cannot accept: " + ec.message());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](beast::error_code e) {
                if (!e) accept();
            });
            return;
        }
        beast::error_code e;
        // Fails if the peer has already left; the socket is then dropped before the hub hears of
        // it.
        const tcp::endpoint peer = socket.remote_endpoint(e);
        if (!e) socket.set_option(tcp::no_delay(true), e);
        if (e) {
            accept();
            return;
        }
        const ClientId id = hub.open(address_of(peer), now_ms());
        auto conn = std::make_shared<Conn>(*this, std::move(socket), id);
        // Must come before settle, which skips orders for ids it cannot find here.
        conns_[id] = conn;
        conn->start();
        settle();
        accept();
    });
}

// Has to follow hub calls that may leave orders. Carrying one out can close a connection and so
// create more, which is why it asks again until none are left; nested calls return and rely on
// this loop, which keeps the recursion flat.
void Server::settle() {
    if (settling_) return;
    settling_ = true;
    for (;;) {
        std::vector<Order> orders = hub.take_orders();
        if (orders.empty()) break;
        for (const Order& o : orders) {
            auto it = conns_.find(o.id);
            // An earlier order in the same batch may have closed this connection.
            if (it == conns_.end()) continue;
            // The copy keeps the object alive while on_order runs, since a drop erases the map's
            // own reference.
            std::shared_ptr<Conn> conn = it->second;
            conn->on_order(o.what);
        }
    }
    settling_ = false;
}

// The entry goes first, so orders the hub still has for this id find nothing and are skipped.
void Server::gone(ClientId id, const std::string& why) {
    conns_.erase(id);
    hub.gone(id, why, now_ms());
    settle();
}

// Gives the hub the time about every 200 ms, so whatever it does by the clock can be that much
// late. The timer is set again only after the work, so runs never pile up.
void Server::tick() {
    tick_.expires_after(std::chrono::milliseconds(200));
    tick_.async_wait([this](beast::error_code ec) {
        // A timer that had already expired when stop cancelled it arrives without an error, so
        // stopping_ is tested as well.
        if (ec || stopping_) return;
        hub.tick(now_ms());
        settle();
        tick();
    });
}

void Server::stats() {
    if (options.stats_seconds <= 0) return;
    stats_.expires_after(std::chrono::seconds(options.stats_seconds));
    stats_.async_wait([this](beast::error_code ec) {
        if (ec || stopping_) return;
        const Stats s = hub.stats();
        log_line("relay stats rooms " + std::to_string(s.rooms) + " clients " + std::to_string(s.clients) +
                 " messages " + std::to_string(s.messages) + " drops " + std::to_string(s.drops) + " waiting " +
                 std::to_string(s.waiting) + " connections " + std::to_string(s.connections) + " rooms_made " +
                 std::to_string(s.rooms_made) + " refusals " + std::to_string(s.refusals) + " bytes " +
                 std::to_string(s.bytes));
        stats();
    });
}

void Server::stop(int signal) {
    stopping_ = true;
    log_line(std::string("stopping (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
    beast::error_code ec;
    acceptor_.close(ec);
    tick_.cancel();
    stats_.cancel();
    retry_.cancel();
    // close_now erases from conns_, which would break a loop over the map itself; the copies also
    // keep each connection alive through its own closing.
    std::vector<std::shared_ptr<Conn>> all;
    for (const auto& [id, conn] : conns_) all.push_back(conn);
    for (const auto& conn : all) conn->close_now("the relay is stopping");
    // Makes run return without waiting for the handlers still pending.
    io.stop();
}

}  // namespace

int run_relay(const Options& options, const WebFiles* web) {
    // A peer gone mid-write is an error to handle, not a signal that ends
    // the relay (Asio asks for MSG_NOSIGNAL, but nothing else must ever raise it).
    std::signal(SIGPIPE, SIG_IGN);
    // Declared before the server so that it outlives the server's sockets and timers, which are
    // bound to it. The 1 says that a single thread will run it.
    asio::io_context io(1);
    Server server(io, options, web);
    std::string why;
    if (!server.listen(&why)) {
        log_line(why);
        return 1;
    }
    server.start();
    io.run();
    log_line("stopped");
    return 0;
}

}  // namespace relay
