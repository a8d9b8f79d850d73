// Load on harmoa-relay as players make it: N rooms of two desktop clients,
// every client sending the game's input message 60 times a second and
// reading all its peer sends, for a bounded time, on this machine only.
//   relay_load --port P --rooms N --seconds S [--host 127.0.0.1] [--rate 60]
//              [--warmup 2] [--relay-pid PID]
// Prints `name: value` lines: the rooms and clients, the messages sent and
// received, what went missing or came wrong, the forward latency, and the
// CPU and memory of the relay (given its PID) and of this tool.
//
// One thread on epoll: the machine the figures are taken on has two cores
// and the relay wants one of them, so the tool that loads it has to cost as
// little as a client can. The sockets are the ones a real client would have,
// one message a write, Nagle off, as the game's own TCP link does. The tool
// works in turns of a tenth of a millisecond, sending what is due and reading
// what came, rather than waking for every message: a wakeup costs as much as
// a message here. The kernel stamps each arrival, so reading a little later
// does not show as latency.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/messages.h"
#include "net/relay_protocol.h"

namespace {

// Bounds that hold whatever the command line says: the tool is a guest on a
// shared machine and must leave by itself.
constexpr long most_rooms = 10000;  // 20,000 connections
constexpr long most_measured_seconds = 540;
constexpr unsigned whole_run_seconds = 600;
constexpr uint64_t setup_limit_ns = 50'000'000'000ull;
constexpr uint64_t drain_limit_ns = 3'000'000'000ull;
// Rooms whose handshake is under way at once: enough to keep the relay busy
// while it pairs, few enough that its accept queue never overflows.
constexpr uint32_t rooms_in_flight = 64;
// A turn of the loop: the finest grain of the sending schedule, and the
// longest a message waits in a socket before the tool reads it.
constexpr uint64_t turn_ns = 100'000;
// A client whose socket will not take this much is stuck; it stops sending
// and what it held counts as lost.
constexpr size_t most_unsent = 64 * 1024;
constexpr uint64_t sample_every_ns = 100'000'000ull;

uint64_t ns_of(const timespec& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(t.tv_nsec);
}
// The schedule's clock.
uint64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return ns_of(t);
}
// The clock of the stamps in the messages: the kernel stamps arrivals on it.
uint64_t wall_ns() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "relay_load: %s\n", why.c_str());
    std::exit(1);
}

struct Options {
    std::string host = "127.0.0.1";
    long port = -1;
    long rooms = -1;
    long seconds = -1;
    long rate = 60;
    long warmup = 2;
    long relay_pid = 0;
};

long number(const char* flag, const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        fail(std::string(flag) + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) fail("unknown or incomplete argument " + a);
        const char* v = argv[++i];
        if (a == "--host") o.host = v;
        else if (a == "--port") o.port = number("--port", v, 1, 65535);
        else if (a == "--rooms") o.rooms = number("--rooms", v, 1, most_rooms);
        else if (a == "--seconds") o.seconds = number("--seconds", v, 1, most_measured_seconds);
        else if (a == "--rate") o.rate = number("--rate", v, 1, 1000);
        else if (a == "--warmup") o.warmup = number("--warmup", v, 0, 60);
        else if (a == "--relay-pid") o.relay_pid = number("--relay-pid", v, 1, 1L << 30);
        else fail("unknown argument " + a);
    }
    if (o.port < 0 || o.rooms < 0 || o.seconds < 0)
        fail("usage: relay_load --port P --rooms N --seconds S [--host 127.0.0.1] [--rate 60] [--warmup 2] "
             "[--relay-pid PID]");
    if (o.seconds + o.warmup > most_measured_seconds)
        fail("--seconds and --warmup together at most " + std::to_string(most_measured_seconds));
    return o;
}

// Loopback only: a load tool pointed at someone else's server is an attack.
sockaddr_storage loopback_address(const std::string& host, uint16_t port, socklen_t* size) {
    sockaddr_storage s{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&s);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&s);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) fail("only 127.x addresses or ::1, not " + host);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *size = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) fail("only 127.x addresses or ::1, not " + host);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *size = sizeof *v6;
    } else {
        fail("--host wants a numeric address (127.x or ::1), not " + host);
    }
    return s;
}

// The relay's CPU and memory from /proc, which it cannot skew.
struct ProcessTimes {
    bool ok = false;
    double cpu_s = 0;
};
ProcessTimes relay_times(long pid) {
    ProcessTimes t;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return t;
    // The command name may hold spaces and parentheses: fields count from
    // the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return t;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; rest >> field; ++n) {
        if (n == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (n == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
            t.ok = true;
            break;
        }
    }
    t.cpu_s = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return t;
}
long status_kb(long pid, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}
// Segments all of this machine's TCP sent (/proc/net/snmp): over loopback
// they are the tool's and the relay's, so against the messages they say how
// many pure acknowledgements ride beside them on a real wire.
long long tcp_out_segments() {
    std::ifstream f("/proc/net/snmp");
    std::string names, values;
    while (std::getline(f, names)) {
        if (names.compare(0, 4, "Tcp:") != 0 || !std::getline(f, values)) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "OutSegs") return std::strtoll(value.c_str(), nullptr, 10);
    }
    return -1;
}
// The whole machine's CPU from /proc/stat: the network's soft interrupts
// on loopback are charged to no process, and other work on a shared box
// shows here too, so a reader can tell a slow relay from a busy machine.
struct MachineTimes {
    unsigned long long busy = 0, softirq = 0, all = 0;
};
MachineTimes machine_times() {
    MachineTimes t;
    std::ifstream f("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(f >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || cpu != "cpu") return t;
    t.busy = user + nice + system + irq + softirq + steal;
    t.softirq = softirq;
    t.all = t.busy + idle + iowait;
    return t;
}
double own_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Forward latencies to the microsecond up to a second; past that only the
// count and the exact worst are kept.
struct Latencies {
    std::vector<uint32_t> per_us = std::vector<uint32_t>(1'000'001, 0);
    uint64_t count = 0;
    uint64_t worst_ns = 0;
    void add(uint64_t ns) {
        per_us[std::min<uint64_t>(ns / 1000, per_us.size() - 1)]++;
        ++count;
        worst_ns = std::max(worst_ns, ns);
    }
    // The upper edge of the bucket holding the q-quantile, in ms.
    double quantile_ms(double q) const {
        if (count == 0) return 0;
        const uint64_t want = std::max<uint64_t>(1, static_cast<uint64_t>(q * static_cast<double>(count) + 0.999999));
        uint64_t seen = 0;
        for (size_t i = 0; i < per_us.size(); ++i) {
            seen += per_us[i];
            if (seen >= want) return i + 1 == per_us.size() ? worst_ns / 1e6 : static_cast<double>(i + 1) / 1e3;
        }
        return worst_ns / 1e6;
    }
};

enum class State : uint8_t { idle, connecting, await_room, await_paired, paired, closed };

struct Client {
    int fd = -1;
    State state = State::idle;
    bool writable_wanted = false;
    bool stalled = false;
    uint8_t held = 0;    // bytes of a message not yet whole
    uint8_t rx[40] = {};
    uint32_t sent = 0;    // also the next message's number
    uint32_t expect = 0;  // the next number due from the peer
    std::vector<uint8_t> unsent;
};

void put32(uint8_t* p, uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) << 32 | get32(p + 4); }

// Three bytes tied to the rest of the message, so a byte the relay changed
// or shifted shows.
uint32_t check_of(uint32_t seq, uint32_t sender, uint64_t t) {
    uint32_t h = seq * 0x9E3779B1u ^ sender * 0x85EBCA77u ^ static_cast<uint32_t>(t) ^ static_cast<uint32_t>(t >> 32);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFFu;
}

class Load {
public:
    explicit Load(const Options& o) : o_(o) {
        address_ = loopback_address(o.host, static_cast<uint16_t>(o.port), &address_size_);
        // The game's own input message sets the size: the relay should carry
        // what players send, byte for byte as long.
        std::vector<uint8_t> real;
        net::encode(net::input(net::Input{}), real);
        message_size_ = real.size();
        if (message_size_ < net::header_size + 19) fail("the game's input message is too short to carry a stamp");
        clients_.resize(static_cast<size_t>(o.rooms) * 2);
        codes_.resize(static_cast<size_t>(o.rooms));
        paired_members_.assign(static_cast<size_t>(o.rooms), 0);
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) fail(std::string("epoll: ") + std::strerror(errno));
        period_ns_ = 1'000'000'000ull / static_cast<uint64_t>(o.rate);
    }

    int run();

private:
    uint32_t count() const { return static_cast<uint32_t>(clients_.size()); }
    static uint32_t peer_of(uint32_t i) { return i ^ 1u; }

    void open_client(uint32_t i);
    void start_room();
    void on_event(uint32_t i, uint32_t events);
    void on_connected(uint32_t i);
    void on_readable(uint32_t i);
    size_t read_handshake(uint32_t i, const uint8_t* data, size_t size);
    size_t read_game(uint32_t i, const uint8_t* data, size_t size, uint64_t arrived);
    void send_message(uint32_t i);
    void write_bytes(uint32_t i, const uint8_t* data, size_t size);
    void flush(uint32_t i);
    void watch(uint32_t i, bool writable);
    void close_client(uint32_t i, bool by_relay);
    void sample_relay();
    uint64_t slot_due(uint64_t slot) const {
        return run_start_ns_ + slot / count() * period_ns_ + slot % count() * period_ns_ / count();
    }
    void report(double relay_cpu_s, double own_cpu_s, double measured_s, uint64_t setup_ns, long long segments,
                const MachineTimes& machine_from, const MachineTimes& machine_to);

    Options o_;
    sockaddr_storage address_{};
    socklen_t address_size_ = 0;
    size_t message_size_ = 0;
    int epoll_ = -1;
    std::vector<Client> clients_;
    std::vector<net::Code> codes_;
    std::vector<uint8_t> paired_members_;
    uint32_t rooms_started_ = 0;
    uint32_t rooms_paired_ = 0;
    uint32_t rooms_opening_ = 0;
    bool setting_up_ = true;

    uint64_t period_ns_ = 0;
    uint64_t run_start_ns_ = 0;
    uint64_t measure_from_ns_ = 0;  // the schedule's clock
    uint64_t measure_to_ns_ = 0;
    uint64_t stamp_from_ns_ = 0;    // the same stretch on the stamps' clock
    uint64_t stamp_to_ns_ = 0;
    uint64_t next_slot_ = 0;

    uint64_t sent_ = 0;
    uint64_t received_ = 0;
    uint64_t out_of_order_ = 0;
    uint64_t corrupted_ = 0;
    uint64_t closed_by_relay_ = 0;
    uint64_t slots_missed_ = 0;
    uint64_t stalled_ = 0;
    uint64_t measured_sent_ = 0;
    uint64_t measured_received_ = 0;
    Latencies latencies_;
    long relay_rss_peak_kb_ = -1;
};

void Load::watch(uint32_t i, bool writable) {
    Client& c = clients_[i];
    if (c.writable_wanted == writable) return;
    epoll_event e{};
    e.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
    e.data.u32 = i;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &e);
    c.writable_wanted = writable;
}

void Load::open_client(uint32_t i) {
    Client& c = clients_[i];
    c.fd = socket(address_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0) fail(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(c.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (connect(c.fd, reinterpret_cast<const sockaddr*>(&address_), address_size_) != 0 && errno != EINPROGRESS)
        fail(std::string("connect: ") + std::strerror(errno));
    epoll_event e{};
    e.events = EPOLLIN | EPOLLOUT;
    e.data.u32 = i;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e) != 0) fail(std::string("epoll_ctl: ") + std::strerror(errno));
    c.writable_wanted = true;
    c.state = State::connecting;
}

void Load::start_room() {
    const uint32_t room = rooms_started_++;
    ++rooms_opening_;
    open_client(room * 2);
}

void Load::close_client(uint32_t i, bool by_relay) {
    Client& c = clients_[i];
    if (c.state == State::closed) return;
    if (setting_up_) fail("the relay closed a connection before its room was paired");
    if (by_relay) ++closed_by_relay_;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    c.fd = -1;
    c.state = State::closed;
}

void Load::write_bytes(uint32_t i, const uint8_t* data, size_t size) {
    Client& c = clients_[i];
    // Bytes already waiting go first: a message must not overtake them.
    if (c.unsent.empty()) {
        const ssize_t n = send(c.fd, data, size, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(size)) return;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            close_client(i, true);
            return;
        }
        const size_t done = n > 0 ? static_cast<size_t>(n) : 0;
        data += done;
        size -= done;
    }
    c.unsent.insert(c.unsent.end(), data, data + size);
    watch(i, true);
}

void Load::flush(uint32_t i) {
    Client& c = clients_[i];
    if (c.unsent.empty()) {
        watch(i, false);
        return;
    }
    const ssize_t n = send(c.fd, c.unsent.data(), c.unsent.size(), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) close_client(i, true);
        return;
    }
    c.unsent.erase(c.unsent.begin(), c.unsent.begin() + n);
    if (c.unsent.empty()) watch(i, false);
}

void Load::on_connected(uint32_t i) {
    Client& c = clients_[i];
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) fail(std::string("cannot reach the relay: ") + std::strerror(error));
    std::vector<uint8_t> hello;
    const bool creator = (i & 1u) == 0;
    net::encode_relay(creator ? net::relay_create() : net::relay_join(codes_[i / 2]), hello);
    c.state = creator ? State::await_room : State::await_paired;
    watch(i, false);
    write_bytes(i, hello.data(), hello.size());
}

size_t Load::read_handshake(uint32_t i, const uint8_t* data, size_t size) {
    Client& c = clients_[i];
    net::RelayMessage m;
    const net::DecodeResult r = net::decode_relay(data, size, m);
    if (r.status == net::Decoded::need_more) return 0;
    if (r.status == net::Decoded::bad) fail("the relay said something not of its protocol: " + r.why);
    if (m.type == net::RelayType::refused)
        fail(std::string("the relay refused a client: ") + net::relay_refusal_text(m.refusal) +
             (m.refusal == net::RelayRefusal::too_many || m.refusal == net::RelayRefusal::busy
                  ? " (start it with raised --max-conns-per-address, --max-rooms-per-address, --max-rooms, "
                    "--max-clients)"
                  : ""));
    if (m.type == net::RelayType::room && c.state == State::await_room) {
        codes_[i / 2] = m.code;
        c.state = State::await_paired;
        open_client(i + 1);
    } else if (m.type == net::RelayType::paired && c.state == State::await_paired) {
        c.state = State::paired;
        if (++paired_members_[i / 2] == 2) {
            ++rooms_paired_;
            --rooms_opening_;
        }
    } else {
        fail("the relay answered out of turn");
    }
    return r.used;
}

size_t Load::read_game(uint32_t i, const uint8_t* data, size_t size, uint64_t arrived) {
    Client& c = clients_[i];
    if (size < net::header_size) return 0;
    const size_t length = static_cast<size_t>(data[1]) << 8 | data[2];
    if (data[0] != static_cast<uint8_t>(net::Type::input) || length + net::header_size != message_size_) {
        // Past a bad header the stream cannot be cut again.
        ++corrupted_;
        close_client(i, false);
        return size;
    }
    if (size < message_size_) return 0;
    const uint8_t* p = data + net::header_size;
    const uint32_t seq = get32(p);
    const uint64_t stamp = get64(p + 4);
    const uint32_t sender = get32(p + 12);
    const uint32_t check = uint32_t(p[16]) << 16 | uint32_t(p[17]) << 8 | p[18];
    // A whole message arrived either way; a wrong one counts once, as
    // corrupted, not also as lost.
    ++received_;
    if (sender != peer_of(i) || check != check_of(seq, sender, stamp) || stamp > arrived) {
        ++corrupted_;
        return message_size_;
    }
    // A message after a later one, or twice; a gap is what `lost` counts.
    if (seq < c.expect) ++out_of_order_;
    else c.expect = seq + 1;
    if (stamp >= stamp_from_ns_ && stamp < stamp_to_ns_) {
        latencies_.add(arrived - stamp);
        ++measured_received_;
    }
    return message_size_;
}

void Load::on_readable(uint32_t i) {
    Client& c = clients_[i];
    // Most reads bring a message or two; the buffer takes a backlog at once.
    static uint8_t buffer[64 * 1024];
    std::memcpy(buffer, c.rx, c.held);
    iovec space{buffer + c.held, sizeof buffer - c.held};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr m{};
    m.msg_iov = &space;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(c.fd, &m, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close_client(i, true);
        return;
    }
    if (n < 0) return;
    // When the last of these bytes reached the socket, as the kernel stamped
    // it: an earlier message read with a later one is counted as late as
    // that one, never earlier than it was.
    uint64_t arrived = 0;
    for (cmsghdr* h = CMSG_FIRSTHDR(&m); h; h = CMSG_NXTHDR(&m, h))
        if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_TIMESTAMPNS) {
            timespec t;
            std::memcpy(&t, CMSG_DATA(h), sizeof t);
            arrived = ns_of(t);
        }
    if (arrived == 0) arrived = wall_ns();
    size_t at = 0;
    const size_t size = c.held + static_cast<size_t>(n);
    while (at < size && c.state != State::closed) {
        const size_t used = c.state == State::paired ? read_game(i, buffer + at, size - at, arrived)
                                                     : read_handshake(i, buffer + at, size - at);
        if (used == 0) break;
        at += used;
    }
    if (c.state == State::closed) return;
    c.held = static_cast<uint8_t>(size - at);
    if (c.held > sizeof c.rx) fail("a message longer than any the relay sends");
    std::memcpy(c.rx, buffer + at, c.held);
}

void Load::on_event(uint32_t i, uint32_t events) {
    Client& c = clients_[i];
    if (c.state == State::closed) return;
    if (c.state == State::connecting) {
        if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) on_connected(i);
        return;
    }
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) on_readable(i);
    if (c.state != State::closed && (events & EPOLLOUT)) flush(i);
}

void Load::send_message(uint32_t i) {
    Client& c = clients_[i];
    if (c.state != State::paired || c.stalled) return;
    if (c.unsent.size() > most_unsent) {
        c.stalled = true;
        ++stalled_;
        return;
    }
    uint8_t m[64] = {};
    m[0] = static_cast<uint8_t>(net::Type::input);
    const size_t length = message_size_ - net::header_size;
    m[1] = static_cast<uint8_t>(length >> 8);
    m[2] = static_cast<uint8_t>(length);
    uint8_t* p = m + net::header_size;
    const uint64_t stamp = wall_ns();
    const uint32_t seq = c.sent;
    put32(p, seq);
    put64(p + 4, stamp);
    put32(p + 12, i);
    const uint32_t check = check_of(seq, i, stamp);
    p[16] = static_cast<uint8_t>(check >> 16);
    p[17] = static_cast<uint8_t>(check >> 8);
    p[18] = static_cast<uint8_t>(check);
    write_bytes(i, m, message_size_);
    if (c.state == State::closed) return;
    ++c.sent;
    ++sent_;
    if (stamp >= stamp_from_ns_ && stamp < stamp_to_ns_) ++measured_sent_;
}

void Load::sample_relay() {
    if (o_.relay_pid == 0) return;
    relay_rss_peak_kb_ = std::max(relay_rss_peak_kb_, status_kb(o_.relay_pid, "VmRSS"));
}

int Load::run() {
    const uint64_t began = now_ns();
    uint64_t setup_ns = 0;
    uint64_t next_sample = began;
    uint64_t drain_until = 0;
    ProcessTimes relay_from, relay_to;
    double own_from = 0, own_to = 0;
    long long segments_from = -1, segments_to = -1;
    MachineTimes machine_from, machine_to;
    uint64_t measured_from_at = 0, measured_to_at = 0;
    enum class Stage { setup, run, drain } stage = Stage::setup;
    std::vector<epoll_event> events(256);
    uint64_t turn = began;
    for (;;) {
        uint64_t now = now_ns();
        if (now >= next_sample) {
            sample_relay();
            next_sample = now + sample_every_ns;
        }
        if (stage == Stage::setup) {
            while (rooms_opening_ < rooms_in_flight && rooms_started_ < count() / 2) start_room();
            if (rooms_paired_ == count() / 2) {
                setting_up_ = false;
                setup_ns = now - began;
                stage = Stage::run;
                // A short breath so the first slots are not already late.
                run_start_ns_ = now + 20'000'000ull;
                measure_from_ns_ = run_start_ns_ + static_cast<uint64_t>(o_.warmup) * 1'000'000'000ull;
                measure_to_ns_ = measure_from_ns_ + static_cast<uint64_t>(o_.seconds) * 1'000'000'000ull;
                const uint64_t wall = wall_ns();
                stamp_from_ns_ = wall + (measure_from_ns_ - now);
                stamp_to_ns_ = wall + (measure_to_ns_ - now);
            } else if (now - began > setup_limit_ns) {
                fail("only " + std::to_string(rooms_paired_) + " of " + std::to_string(count() / 2) +
                     " rooms were paired in " + std::to_string(setup_limit_ns / 1'000'000'000ull) + " s");
            }
        }
        if (stage == Stage::run) {
            if (measured_from_at == 0 && now >= measure_from_ns_) {
                measured_from_at = now;
                relay_from = relay_times(o_.relay_pid);
                own_from = own_cpu_s();
                segments_from = tcp_out_segments();
                machine_from = machine_times();
            }
            // Each client has its own phase in the period, so the relay sees
            // a steady stream rather than every client at the same instant.
            // A turn sends what was due when it began: a tool that falls
            // behind still reads between its sends.
            const uint64_t turn_began = now;
            for (;;) {
                const uint64_t due = slot_due(next_slot_);
                if (due >= measure_to_ns_ || due > turn_began) break;
                const uint32_t i = static_cast<uint32_t>(next_slot_ % count());
                ++next_slot_;
                // Fallen a whole period behind: the slot is skipped, not
                // sent in a burst the relay would never see from a player.
                if (now - due > period_ns_) {
                    ++slots_missed_;
                    continue;
                }
                send_message(i);
                now = now_ns();
            }
            if (slot_due(next_slot_) >= measure_to_ns_) {
                measured_to_at = now_ns();
                relay_to = relay_times(o_.relay_pid);
                own_to = own_cpu_s();
                segments_to = tcp_out_segments();
                machine_to = machine_times();
                stage = Stage::drain;
                drain_until = measured_to_at + drain_limit_ns;
            }
        }
        if (stage == Stage::drain && (received_ >= sent_ || now_ns() >= drain_until)) break;
        // All that came since the last turn.
        for (;;) {
            const int got = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                fail(std::string("epoll: ") + std::strerror(errno));
            }
            for (int k = 0; k < got; ++k)
                on_event(events[static_cast<size_t>(k)].data.u32, events[static_cast<size_t>(k)].events);
            if (got < static_cast<int>(events.size())) break;
        }
        // A turn that ran over starts the next at once.
        turn += turn_ns;
        now = now_ns();
        if (turn <= now) {
            turn = now;
            continue;
        }
        const timespec until{static_cast<time_t>(turn / 1'000'000'000ull), static_cast<long>(turn % 1'000'000'000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    sample_relay();
    if (measured_from_at == 0) fail("the run ended before it was measured");
    const double measured_s = static_cast<double>(measured_to_at - measured_from_at) / 1e9;
    const double relay_cpu = relay_from.ok && relay_to.ok ? relay_to.cpu_s - relay_from.cpu_s : -1;
    report(relay_cpu, own_to - own_from, measured_s, setup_ns,
           segments_from >= 0 && segments_to >= segments_from ? segments_to - segments_from : -1, machine_from,
           machine_to);
    for (Client& c : clients_)
        if (c.fd >= 0) close(c.fd);
    return 0;
}

void Load::report(double relay_cpu_s, double own_s, double measured_s, uint64_t setup_ns, long long segments,
                  const MachineTimes& machine_from, const MachineTimes& machine_to) {
    const uint64_t lost = sent_ > received_ ? sent_ - received_ : 0;
    std::printf("rooms: %u\n", count() / 2);
    std::printf("clients: %u\n", count());
    std::printf("message_bytes: %zu\n", message_size_);
    std::printf("rate_per_client: %ld\n", o_.rate);
    std::printf("setup_ms: %.0f\n", setup_ns / 1e6);
    std::printf("measured_seconds: %.2f\n", measured_s);
    std::printf("messages_sent: %llu\n", static_cast<unsigned long long>(sent_));
    std::printf("messages_received: %llu\n", static_cast<unsigned long long>(received_));
    std::printf("messages_per_second: %.0f\n", measured_s > 0 ? measured_sent_ / measured_s : 0.0);
    std::printf("send_slots_missed: %llu\n", static_cast<unsigned long long>(slots_missed_));
    std::printf("lost: %llu\n", static_cast<unsigned long long>(lost));
    std::printf("out_of_order: %llu\n", static_cast<unsigned long long>(out_of_order_));
    std::printf("corrupted: %llu\n", static_cast<unsigned long long>(corrupted_));
    std::printf("closed_by_relay: %llu\n", static_cast<unsigned long long>(closed_by_relay_));
    std::printf("stalled_clients: %llu\n", static_cast<unsigned long long>(stalled_));
    std::printf("drops: %llu\n", static_cast<unsigned long long>(lost + out_of_order_ + corrupted_));
    // From the sender's stamp, taken just before its write, to the kernel's
    // stamp of the message reaching the peer's socket: the relay's
    // forwarding and both loopback hops, and of this tool's own scheduling
    // only the sending write (a turn that runs late sends late but stamps
    // late too, and a message waiting to be read is not counted as waiting).
    // With both on the same two cores the relay also waits whenever this
    // tool holds the core it needs, so it is an upper bound on what the
    // relay adds.
    std::printf("latency_samples: %llu\n", static_cast<unsigned long long>(latencies_.count));
    std::printf("latency_p50_ms: %.3f\n", latencies_.quantile_ms(0.50));
    std::printf("latency_p99_ms: %.3f\n", latencies_.quantile_ms(0.99));
    std::printf("latency_max_ms: %.3f\n", latencies_.worst_ns / 1e6);
    if (o_.relay_pid != 0) {
        if (relay_cpu_s >= 0) std::printf("relay_cpu_percent: %.1f\n", 100 * relay_cpu_s / measured_s);
        std::printf("relay_rss_peak_kb: %ld\n", relay_rss_peak_kb_);
    }
    std::printf("load_cpu_percent: %.1f\n", 100 * own_s / measured_s);
    if (machine_to.all > machine_from.all) {
        const double cores = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
        const double all = static_cast<double>(machine_to.all - machine_from.all);
        std::printf("machine_cores: %.0f\n", cores);
        std::printf("machine_cpu_busy_percent: %.1f\n", 100 * cores * (machine_to.busy - machine_from.busy) / all);
        std::printf("machine_softirq_percent: %.1f\n", 100 * cores * (machine_to.softirq - machine_from.softirq) / all);
    }
    // Each message crosses two connections: its sender's to the relay and
    // the relay's to the peer.
    if (segments >= 0 && measured_received_ > 0)
        std::printf("tcp_segments_per_message_hop: %.3f\n", segments / (2.0 * measured_received_));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // Backstop: whatever happens to the relay, this process is gone in time.
    alarm(whole_run_seconds);
    signal(SIGPIPE, SIG_IGN);
    // Turns a tenth of a millisecond apart mean little with the default
    // 50 microseconds of slack on every sleep.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const rlim_t needed = static_cast<rlim_t>(o.rooms) * 2 + 16;
    if (files.rlim_cur < needed)
        fail(std::to_string(o.rooms) + " rooms need " + std::to_string(needed) + " open files; the limit is " +
             std::to_string(files.rlim_cur));
    if (o.relay_pid != 0 && !relay_times(o.relay_pid).ok) fail("no process " + std::to_string(o.relay_pid));
    Load load(o);
    return load.run();
}
