// Live relays on 127.0.0.1: rooms of every mix of desktop and page, the
// refusals as a client reads them, the page's files, and a clean stop.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "live_relay.h"
#include "temp_folder.h"

namespace {

using namespace relay_test;
using Kind = Client::Kind;
namespace fs = std::filesystem;

Bytes refusal(net::RelayRefusal why) {
    Bytes out;
    net::encode_relay(net::relay_refused(why), out);
    return out;
}

// A folder like dist/web: the page, its script and a Japanese file name.
struct WebFolder : relay_test::TempFolder {
    WebFolder() {
        write("index.html", "<!doctype html><title>ハルモア</title>");
        write("harmoa.js", "console.log('harmoa')");
        write("dat/se/命中.wav", std::string("RIFF\0\0\0\0WAVE", 12));
    }
};

class RelayLive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new WebFolder;
        relay_ = new LiveRelay({"--web", folder_->path, "--stats", "1"});
    }
    static void TearDownTestSuite() {
        delete relay_;
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(relay_->ok()) << relay_->port_line() << relay_->log(); }
    static unsigned port() { return relay_->port(); }
    static WebFolder* folder_;
    static LiveRelay* relay_;
};
WebFolder* RelayLive::folder_ = nullptr;
LiveRelay* RelayLive::relay_ = nullptr;

TEST_F(RelayLive, PrintsItsPortLine) {
    EXPECT_EQ(relay_->port_line(), "relay port " + std::to_string(port()) + "\n");
    EXPECT_NE(port(), 0u);
    EXPECT_NE(port(), 47131u);
}

// Messages of every size, some sent several at once (a desktop's in one
// write, a page's in one WebSocket message), others one by one.
std::vector<Bytes> script(uint8_t seed) {
    std::vector<Bytes> out;
    for (int i = 0; i < 40; ++i) {
        const size_t size = static_cast<size_t>((i * 37 + seed) % 257);
        Bytes payload(size);
        for (size_t j = 0; j < size; ++j) payload[j] = static_cast<uint8_t>(seed + i + j * 7);
        out.push_back(game_message(static_cast<uint8_t>(1 + (i + seed) % 63), payload));
    }
    return out;
}

bool send_script(Client& c, const std::vector<Bytes>& messages) {
    for (size_t i = 0; i < messages.size();) {
        const size_t n = i % 3 == 0 ? 3 : 1;
        Bytes batch;
        for (size_t k = i; k < std::min(messages.size(), i + n); ++k)
            batch.insert(batch.end(), messages[k].begin(), messages[k].end());
        if (!c.send(batch)) return false;
        i += n;
    }
    return true;
}

TEST_F(RelayLive, RoomsOfEveryKindPassMessagesUnchangedAndCloseAfterTheLast) {
    const struct {
        Kind host, guest;
        const char* name;
    } kinds[] = {
        {Kind::desktop, Kind::desktop, "desktop and desktop"},
        {Kind::web, Kind::desktop, "page and desktop"},
        {Kind::desktop, Kind::web, "desktop and page"},
        {Kind::web, Kind::web, "page and page"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        std::string why;
        Pair p = pair_up(port(), k.host, k.guest, &why);
        ASSERT_TRUE(p.host && p.guest) << why;
        EXPECT_TRUE(net::valid_code(p.code));
        const std::vector<Bytes> one = script(1), two = script(2);
        ASSERT_TRUE(send_script(*p.host, one));
        ASSERT_TRUE(send_script(*p.guest, two));
        for (const Bytes& m : one) {
            auto got = p.guest->next();
            ASSERT_TRUE(got.has_value());
            ASSERT_EQ(got->bytes(), m);
        }
        for (const Bytes& m : two) {
            auto got = p.host->next();
            ASSERT_TRUE(got.has_value());
            ASSERT_EQ(got->bytes(), m);
        }
        EXPECT_TRUE(p.host->whole_messages());
        EXPECT_TRUE(p.guest->whole_messages());
        // The host says goodbye and leaves: the guest reads the goodbye,
        // then its connection closes.
        const Bytes bye = game_message(7, {});
        ASSERT_TRUE(p.host->send(bye));
        p.host.reset();
        auto last = p.guest->next();
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->bytes(), bye);
        EXPECT_TRUE(p.guest->closed_within(milliseconds(4000)));
        EXPECT_FALSE(p.guest->next(milliseconds(10)).has_value());
    }
}

TEST_F(RelayLive, RefusalsAsAClientReadsThem) {
    const struct {
        const char* name;
        Kind kind;
        // Sends the request; returns the reason the client must be given.
        std::function<Bytes(Client&, const net::Code& live, const net::Code& ended)> request;
        net::RelayRefusal why;
    } cases[] = {
        {"a code no room has", Kind::desktop,
         [](Client&, const net::Code&, const net::Code&) { return join_bytes({{'Q', 'Q', 'Q', 'Q', 'Q', 'Q'}}); },
         net::RelayRefusal::unknown_code},
        {"a third client", Kind::web, [](Client&, const net::Code& live, const net::Code&) { return join_bytes(live); },
         net::RelayRefusal::room_full},
        {"an ended room's code", Kind::desktop,
         [](Client&, const net::Code&, const net::Code& ended) { return join_bytes(ended); },
         net::RelayRefusal::code_used},
        {"another version", Kind::web,
         [](Client&, const net::Code&, const net::Code&) { return create_bytes(net::relay_version + 1); },
         net::RelayRefusal::version},
        {"a create without the magic", Kind::desktop,
         [](Client&, const net::Code&, const net::Code&) { return Bytes{0x40, 0, 6, 'H', 'T', 'T', 'P', 0, 1}; },
         net::RelayRefusal::bad_request},
        {"a page's game message first", Kind::web,
         [](Client&, const net::Code&, const net::Code&) { return game_message(6, {1, 2, 3}); },
         net::RelayRefusal::bad_request},
    };
    std::string why;
    Pair live = pair_up(port(), Kind::desktop, Kind::desktop, &why);
    ASSERT_TRUE(live.host) << why;
    Pair ended = pair_up(port(), Kind::desktop, Kind::desktop, &why);
    ASSERT_TRUE(ended.host) << why;
    ended.host.reset();
    ASSERT_TRUE(ended.guest->closed_within(milliseconds(4000)));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Client> c = k.kind == Kind::desktop ? desktop(port()) : web(port()).client;
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->send(k.request(*c, live.code, ended.code)));
        auto got = c->next();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->bytes(), refusal(k.why));
        EXPECT_TRUE(c->closed_within(milliseconds(4000)));
    }
    // The live room played on through it all.
    ASSERT_TRUE(live.host->send(game_message(6, {9})));
    auto got = live.guest->next();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes(), game_message(6, {9}));
}

TEST_F(RelayLive, ServesThePageFromMemory) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
    HttpReply index = http_get(port(), "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<!doctype html><title>ハルモア</title>");
    EXPECT_NE(index.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << index.headers;
    EXPECT_NE(index.headers.find("Cache-Control: no-cache"), std::string::npos) << index.headers;

    HttpReply wav = http_get(port(), "GET /dat/se/%E5%91%BD%E4%B8%AD.wav HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(wav.status, 200);
    EXPECT_EQ(wav.body, std::string("RIFF\0\0\0\0WAVE", 12));
    EXPECT_NE(wav.headers.find("Content-Type: audio/wav"), std::string::npos) << wav.headers;

    // A HEAD first, as a check that the relay is up makes it.
    HttpReply head = http_get(port(), "HEAD /index.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty()) << head.body;

    // The same connection: a HEAD, a request of another method, each answered.
    HttpReply two = http_get(port(), "GET /harmoa.js HTTP/1.1\r\n" + host + "\r\nHEAD /harmoa.js HTTP/1.1\r\n" + host +
                                         "\r\nPOST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(two.status, 200);
    EXPECT_NE(two.body.find("HTTP/1.1 200 OK"), std::string::npos) << two.body;
    EXPECT_NE(two.body.find("Content-Length: 21"), std::string::npos) << two.body;
    EXPECT_NE(two.body.find("HTTP/1.1 405 Method Not Allowed"), std::string::npos) << two.body;
    // The HEAD's answer has no body: the 405 follows its headers at once.
    EXPECT_EQ(two.body.find("console.log"), two.body.rfind("console.log")) << two.body;

    for (const char* target : {"/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/dat/../index.html",
                               "/%2E%2E%2Fetc%2Fpasswd", "/dat/se/", "/nothing.html", "/relay"}) {
        SCOPED_TRACE(target);
        HttpReply r = http_get(port(), std::string("GET ") + target + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.body.find("root:"), std::string::npos);
    }
    // A WebSocket anywhere but /relay is not one.
    HttpReply elsewhere = http_get(port(), "GET /index.html HTTP/1.1\r\n" + host +
                                               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://127.0.0.1:" +
                                               std::to_string(port()) + "\r\n\r\n");
    EXPECT_EQ(elsewhere.status, 404);
    // A first request of another method is not HTTP to the relay: closed.
    bool closed = false;
    const int fd = connect_from("127.0.0.1", port());
    ASSERT_GE(fd, 0);
    const std::string post = "POST / HTTP/1.1\r\n" + host + "\r\n";
    ASSERT_EQ(send(fd, post.data(), post.size(), MSG_NOSIGNAL), static_cast<ssize_t>(post.size()));
    EXPECT_TRUE(read_until_closed(fd, milliseconds(3000), &closed).empty());
    EXPECT_TRUE(closed);
    close(fd);
}

TEST_F(RelayLive, WebSocketOriginsOwnOrNamed) {
    EXPECT_EQ(web(port()).status, 101);
    EXPECT_EQ(web(port(), "127.0.0.1", "https://127.0.0.1:" + std::to_string(port())).status, 101);
    EXPECT_EQ(web(port(), "127.0.0.1", "https://evil.example").status, 403);
    EXPECT_EQ(web(port(), "127.0.0.1", std::string()).status, 403);
}

TEST_F(RelayLive, LogsEventsWithoutCodesAndPrintsStats) {
    std::string why;
    Pair p = pair_up(port(), Kind::desktop, Kind::web, &why);
    ASSERT_TRUE(p.host) << why;
    p.host.reset();
    ASSERT_TRUE(p.guest->closed_within(milliseconds(4000)));
    const std::string code(p.code.begin(), p.code.end());
    std::string log;
    // A stats line a second (--stats 1).
    for (int i = 0; i < 30 && log.find("relay stats rooms ") == std::string::npos; ++i) {
        usleep(100'000);
        log = relay_->log();
    }
    EXPECT_EQ(log.find(code), std::string::npos) << "a room's code in the log";
    for (const char* event : {"opened", "created by connection", "paired: connection", "ended: connection",
                              "closed, ", "relay stats rooms ", " clients ", " messages ", " drops "})
        EXPECT_NE(log.find(event), std::string::npos) << event;
}

TEST(RelayLiveLimits, RoomCapsPerAddressAndInAll) {
    LiveRelay relay({"--max-rooms", "2", "--max-rooms-per-address", "1", "--stats", "0"});
    ASSERT_TRUE(relay.ok()) << relay.log();
    auto create_from = [&](const char* source) {
        std::unique_ptr<Client> c = desktop(relay.port(), source);
        EXPECT_TRUE(c && c->send(create_bytes()));
        return c;
    };
    auto first = create_from("127.0.0.3");
    auto room = first->next();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->type, static_cast<uint8_t>(net::RelayType::room));
    auto again = create_from("127.0.0.3");
    auto refused = again->next();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->bytes(), refusal(net::RelayRefusal::too_many));
    auto second = create_from("127.0.0.4");
    ASSERT_TRUE(second->next().has_value());
    auto third = create_from("127.0.0.5");
    auto busy = third->next();
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->bytes(), refusal(net::RelayRefusal::busy));
}

TEST(RelayLiveStart, RefusesAWebFolderWithoutIndex) {
    char name[] = "/tmp/harmoa-relay-empty-XXXXXX";
    const std::string empty = mkdtemp(name);
    LiveRelay relay({"--web", empty});
    EXPECT_FALSE(relay.ok());
    EXPECT_EQ(relay.terminate(milliseconds(5000)), 1);
    EXPECT_NE(relay.log().find("has no index.html"), std::string::npos) << relay.log();
    rmdir(empty.c_str());
}

TEST(RelayLiveStart, SigtermStopsItCleanlyWithRoomsOpen) {
    LiveRelay relay({"--stats", "0"});
    ASSERT_TRUE(relay.ok()) << relay.log();
    std::string why;
    Pair p = pair_up(relay.port(), Kind::desktop, Kind::web, &why);
    ASSERT_TRUE(p.host) << why;
    auto waiting = desktop(relay.port());
    ASSERT_TRUE(waiting->send(create_bytes()));
    ASSERT_TRUE(waiting->next().has_value());
    EXPECT_EQ(relay.terminate(milliseconds(3000)), 0);
    EXPECT_TRUE(p.host->closed_within(milliseconds(1000)));
    EXPECT_TRUE(p.guest->closed_within(milliseconds(1000)));
    EXPECT_TRUE(waiting->closed_within(milliseconds(1000)));
    EXPECT_NE(relay.log().find("stopping (SIGTERM)"), std::string::npos);
}

}  // namespace
