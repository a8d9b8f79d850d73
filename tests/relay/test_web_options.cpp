// The page's files as the relay serves them, the origins it lets open a
// WebSocket, and its command line: no socket.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "options.h"
#include "temp_folder.h"
#include "web_files.h"

namespace {

namespace fs = std::filesystem;

using Folder = relay_test::TempFolder;

// Decoding and judging are separate steps: "/%2e%2e/etc/passwd" decodes with success to
// "/../etc/passwd", dots and all, so refusing such a path is left to the lookup, which
// OnlyTheFolderFilesAreFound covers. A query and fragment are cut off, "%20" becomes a space, and
// hex digits count in either case. An escape that is cut short ("%", "%4"), one that is not hex
// ("%zz") and an encoded NUL each fail the whole call.
TEST(RelayWeb, TargetsArePercentDecoded) {
    struct Case {
        const char* target;
        bool ok;
        const char* path;
    } cases[] = {
        {"/", true, "/"},
        {"/index.html?v=3#top", true, "/index.html"},
        {"/dat/se/%E5%91%BD%E4%B8%AD.wav", true, "/dat/se/命中.wav"},
        {"/a%20b", true, "/a b"},
        {"/%2e%2e/etc/passwd", true, "/../etc/passwd"},
        {"/%2E%2e%2F", true, "/../"},
        {"/bad%", false, ""},
        {"/bad%4", false, ""},
        {"/bad%zz", false, ""},
        {"/nul%00.html", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        std::string path;
        // The path is compared only for targets that should decode, so a failed call may leave
        // anything in it.
        ASSERT_EQ(relay::decode_target(k.target, &path), k.ok);
        if (k.ok) {
            EXPECT_EQ(path, k.path);
        }
    }
}

// The extension is matched without regard to case ("/a.TXT" is plain text) and is taken from the
// last part of the path: in "/dir.html/file" the dot belongs to a folder, so the file counts as
// having none. A null type is how a file is kept from being served at all, which is why "/run.sh"
// and "/secret" expect null rather than some general type.
TEST(RelayWeb, ContentTypesByExtension) {
    struct Case {
        const char* name;
        const char* type;  // null: not served
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/harmoa.js", "text/javascript; charset=utf-8"},
        {"/harmoa.wasm", "application/wasm"},
        {"/files.json", "application/json"},
        {"/manual/manual.css", "text/css; charset=utf-8"},
        {"/a.TXT", "text/plain; charset=utf-8"},
        {"/dat/img/x.png", "image/png"},
        {"/dat/img/x.jpg", "image/jpeg"},
        {"/dat/music/x.ogg", "audio/ogg"},
        {"/dat/se/命中.wav", "audio/wav"},
        {"/unifont_jp.otf", "font/otf"},
        {"/run.sh", nullptr},
        {"/secret", nullptr},
        {"/dir.html/file", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const char* t = relay::content_type(k.name);
        // EXPECT_STREQ compares the characters, not the pointers, and reports a null t as a
        // mismatch instead of reading through it.
        if (k.type) EXPECT_STREQ(t, k.type);
        else EXPECT_EQ(t, nullptr);
    }
}

// Seven files and a link go into the folder, and four of them may come out again through find:
// both index pages, the sound and the style sheet. Each file that must stay out has a single
// reason to, so a failing row points at the rule that broke.
TEST(RelayWeb, OnlyTheFolderFilesAreFound) {
    // The link made below points here. The folder has to exist while web loads, or the link would
    // dangle and its row would pass without testing anything.
    Folder outside;
    outside.write("secret.txt", "not for the page");
    Folder f;
    f.write("index.html", "<p>index</p>");
    f.write("dat/se/命中.wav", "RIFF");
    f.write("manual/index.html", "manual");
    f.write("manual/page.css", "css");
    // Both hidden files end in .txt, an extension that is served, so only the leading dot of the
    // folder or file name can keep them out.
    f.write(".git/config.txt", "hidden");
    f.write(".env.txt", "hidden");
    f.write("tool.sh", "#!/bin/sh");
    // What lies behind the link is also a .txt file under a plain name, so "/linked/secret.txt" is
    // missing only if links are not followed.
    fs::create_symlink(outside.path, fs::path(f.path) / "linked");

    relay::WebFiles web;
    std::string why;
    ASSERT_TRUE(web.load(f.path, &why)) << why;
    // Several refused targets would reach a real file if they were tidied up first:
    // "/dat/../index.html", "//index.html" and "/./index.html" all lead to the index page. They
    // must be null all the same, so paths are matched as written after decoding. Folder targets
    // work where an index.html lies inside ("/manual/") and fail where none does ("/dat/"). Names
    // are matched by exact case, unlike extensions: "/INDEX.HTML" is not found.
    struct Case {
        const char* target;
        const char* bytes;  // null: 404
    } cases[] = {
        {"/", "<p>index</p>"},
        {"/index.html", "<p>index</p>"},
        {"/dat/se/%E5%91%BD%E4%B8%AD.wav", "RIFF"},
        {"/manual/", "manual"},
        {"/manual/page.css?x=1", "css"},
        {"/../index.html", nullptr},
        {"/%2e%2e/index.html", nullptr},
        {"/dat/../index.html", nullptr},
        {"/dat/se/%2e%2e/%2e%2e/index.html", nullptr},
        {"//index.html", nullptr},
        {"/./index.html", nullptr},
        {"/.git/config.txt", nullptr},
        {"/.env.txt", nullptr},
        {"/tool.sh", nullptr},
        {"/linked/secret.txt", nullptr},
        {"/dat/", nullptr},
        {"index.html", nullptr},
        {"http://evil/index.html", nullptr},
        {"/index.html%00.png", nullptr},
        {"/INDEX.HTML", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        const relay::WebFile* file = web.find(k.target);
        if (!k.bytes) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->bytes, k.bytes);
    }
    // The result is used without a null check because the loop above has already asserted that
    // this same target is found, and a failed ASSERT leaves the test.
    EXPECT_STREQ(web.find("/dat/se/%E5%91%BD%E4%B8%AD.wav")->type, "audio/wav");
    // The table holds only what the page may have: nothing hidden, no
    // script, nothing behind the link.
    EXPECT_EQ(web.count(), 4u);
}

// Loading fails for two different reasons, and the text in why must tell them apart: a folder that
// exists but lacks the index page, and a path that is no folder.
TEST(RelayWeb, AFolderWithoutIndexIsRefused) {
    Folder f;
    f.write("harmoa.js", "x");
    relay::WebFiles web;
    std::string why;
    EXPECT_FALSE(web.load(f.path, &why));
    EXPECT_NE(why.find("no index.html"), std::string::npos) << why;
    // The same object and the same string are used again, so this also shows that a second failed
    // load puts its own reason into why.
    EXPECT_FALSE(web.load(f.path + "/missing", &why));
    EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
}

TEST(RelayWeb, OriginsTable) {
    const std::vector<std::string> allowed = {"https://harmoa.example.org"};
    struct Case {
        const char* origin;
        const char* host;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1:47131", "127.0.0.1:47131", true},
        {"https://relay.example.net", "relay.example.net", true},
        {"HTTPS://Relay.Example.NET", "relay.example.net", true},
        {"https://harmoa.example.org", "127.0.0.1:47131", true},
        {"", "127.0.0.1:47131", false},
        {"null", "127.0.0.1:47131", false},
        {"https://evil.example", "127.0.0.1:47131", false},
        {"http://127.0.0.1:47132", "127.0.0.1:47131", false},
        {"http://127.0.0.1:47131.evil.example", "127.0.0.1:47131", false},
        {"https://harmoa.example.org.evil", "x", false},
        {"http://", "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.origin) + " / " + k.host);
        EXPECT_EQ(relay::origin_allowed(k.origin, k.host, allowed), k.ok);
    }
}

// Each row is a command line, whether it parses, and a check of the result. Refused rows carry a
// null check, which must not be called.
TEST(RelayOptions, FlagsTable) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        std::function<bool(const relay::Options&)> check;
    } cases[] = {
        {{}, true,
         [](const relay::Options& o) {
             const relay::Limits d;
             // Times are kept in milliseconds though the flags take seconds: 10'000 is ten
             // seconds. The last condition looks at a Limits that no parser has touched, so the
             // struct's own idle default has to stay above five minutes.
             return o.port == 47131 && o.bind.empty() && o.web.empty() && o.stats_seconds == 60 &&
                    o.limits.max_message == 256 && o.limits.rate == 120 && o.limits.burst == 240 &&
                    o.limits.handshake_timeout == 10'000 && o.limits.idle_timeout == 360'000 &&
                    o.limits.room_life == 14'400'000 && o.limits.code_quarantine == 3'600'000 &&
                    o.limits.max_conns_per_address == 32 && o.limits.max_rooms_per_address == 20 &&
                    o.limits.max_rooms == 10'000 && o.limits.max_clients == 25'000 && o.limits.send_queue == 65'536 &&
                    d.idle_timeout > 300'000;
         }},
        {{"--port", "0", "--bind", "::1", "--web", "/srv/web", "--verbose"}, true,
         [](const relay::Options& o) { return o.port == 0 && o.bind == "::1" && o.web == "/srv/web" && o.verbose; }},
        {{"--max-message", "512", "--rate", "60.5", "--burst", "100", "--handshake-timeout", "2", "--idle-timeout",
          "400", "--room-life", "600", "--code-quarantine", "0", "--max-conns-per-address", "1000",
          "--max-rooms-per-address", "5000", "--max-rooms", "7", "--max-clients", "9", "--send-queue", "4096",
          "--stats", "0"},
         true,
         [](const relay::Options& o) {
             // Seconds become milliseconds here too: "400" gives 400'000 and "2" gives 2000. Zero
             // is accepted for the code quarantine and the statistics, while the handshake timeout
             // refuses it in a row below.
             const relay::Limits& l = o.limits;
             return l.max_message == 512 && l.rate == 60.5 && l.burst == 100 && l.handshake_timeout == 2000 &&
                    l.idle_timeout == 400'000 && l.room_life == 600'000 && l.code_quarantine == 0 &&
                    l.max_conns_per_address == 1000 && l.max_rooms_per_address == 5000 && l.max_rooms == 7 &&
                    l.max_clients == 9 && l.send_queue == 4096 && o.stats_seconds == 0;
         }},
        {{"--allow-origin", "https://a.example", "--allow-origin", "http://b.example:8080"}, true,
         [](const relay::Options& o) {
             // A repeated flag adds to the list in the order given; it does not replace the
             // earlier value.
             return o.allow_origins == std::vector<std::string>{"https://a.example", "http://b.example:8080"};
         }},
        {{"--help"}, true, [](const relay::Options& o) { return o.help; }},
        {{"--port", "65536"}, false, nullptr},
        {{"--port", "-1"}, false, nullptr},
        {{"--port", "80x"}, false, nullptr},
        {{"--port"}, false, nullptr},
        {{"--rate", "0"}, false, nullptr},
        {{"--rate", "nan"}, false, nullptr},
        {{"--burst", "0.5"}, false, nullptr},
        {{"--handshake-timeout", "0"}, false, nullptr},
        {{"--max-message", "70000"}, false, nullptr},
        {{"--send-queue", "10"}, false, nullptr},
        {{"--allow-origin", "example.org"}, false, nullptr},
        {{"--allow-origin", "https://example.org/path"}, false, nullptr},
        {{"--frobnicate", "1"}, false, nullptr},
        {{"stray"}, false, nullptr},
    };
    for (const Case& k : cases) {
        // The first entry stands for the program name, which the parser skips. Unlike main's argv,
        // this one has no null after the last entry, so the lone "--port" row is caught only by
        // going by the count.
        std::vector<const char*> argv = {"harmoa-relay"};
        std::string joined;
        for (const char* a : k.args) {
            argv.push_back(a);
            joined += std::string(a) + " ";
        }
        SCOPED_TRACE(joined);
        relay::Options o;
        std::string why;
        ASSERT_EQ(relay::parse_options(static_cast<int>(argv.size()), argv.data(), &o, &why), k.ok) << why;
        // A refusal must also say why; the wording is left open here.
        if (k.ok) EXPECT_TRUE(k.check(o));
        else EXPECT_FALSE(why.empty());
    }
}

TEST(RelayOptions, UsageNamesEveryFlagWithItsDefault) {
    const std::string u = relay::usage();
    for (const char* flag :
         {"--port PORT", "--bind ADDRESS", "--web DIR", "--allow-origin ORIGIN", "--max-message BYTES", "--rate N",
          "--burst N", "--handshake-timeout SECONDS", "--idle-timeout SECONDS", "--room-life SECONDS",
          "--code-quarantine SECONDS", "--max-conns-per-address N", "--max-rooms-per-address N", "--max-rooms N",
          "--max-clients N", "--send-queue BYTES", "--stats SECONDS", "--verbose", "--help"})
        EXPECT_NE(u.find(flag), std::string::npos) << flag;
    // Defaults are looked for in seconds, as the user types them: 360, not 360'000. The closing
    // bracket stops a longer number from matching, and the short values carry "(default " as well,
    // since a bare "20)" would already be found inside "120)".
    for (const char* value : {"47131", "256)", "120)", "240)", "(default 10)", "360)", "14400)", "3600)", "(default 32)",
                              "(default 20)", "10000)", "25000)", "65536)", "(default 60;"})
        EXPECT_NE(u.find(value), std::string::npos) << value;
}

}  // namespace
