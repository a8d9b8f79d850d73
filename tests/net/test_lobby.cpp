// The lobby of harmoa --online as a player drives it: frames of keys and
// typing in, the action and the lines out.
#include <gtest/gtest.h>

#include <string>

#include "net/lobby.h"

using net::Lobby;
using net::LobbyInput;

namespace {

LobbyInput key(bool LobbyInput::*k) {
    LobbyInput in;
    in.*k = true;
    return in;
}
LobbyInput typed(const std::string& text) {
    LobbyInput in;
    in.typed = text;
    return in;
}
LobbyInput pasted(const std::string& text) {
    LobbyInput in;
    in.pasted = text;
    return in;
}
bool shows(const Lobby& l, const std::string& text) {
    for (const std::string& line : l.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}
// The join form, reached as a player does: down, then Z.
Lobby at_join_form() {
    Lobby l;
    l.step(key(&LobbyInput::down));
    l.step(key(&LobbyInput::z));
    return l;
}

}  // namespace

TEST(Lobby, TheMenuChoosesWithArrowsOrXAndConfirmsWithZOrEnter) {
    const struct {
        const char* what;
        std::vector<bool LobbyInput::*> keys;
        Lobby::Action last;
        bool typing;
    } cases[] = {
        {"Z hosts", {&LobbyInput::z}, Lobby::Action::host, false},
        {"Enter hosts", {&LobbyInput::enter}, Lobby::Action::host, false},
        {"Escape leaves", {&LobbyInput::escape}, Lobby::Action::leave, false},
        {"down then Z joins", {&LobbyInput::down, &LobbyInput::z}, Lobby::Action::none, true},
        {"X then Enter joins", {&LobbyInput::x, &LobbyInput::enter}, Lobby::Action::none, true},
        {"X round the four items comes back to hosting",
         {&LobbyInput::x, &LobbyInput::x, &LobbyInput::x, &LobbyInput::x, &LobbyInput::z}, Lobby::Action::host, false},
        {"up from the top wraps to the relay's room", {&LobbyInput::up, &LobbyInput::z}, Lobby::Action::none, true},
        {"the form's Escape goes back, the menu's leaves",
         {&LobbyInput::down, &LobbyInput::z, &LobbyInput::escape, &LobbyInput::escape}, Lobby::Action::leave, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l;
        Lobby::Action last = Lobby::Action::none;
        for (auto k : c.keys) last = l.step(key(k));
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(l.typing(), c.typing);
    }
}

TEST(Lobby, JoinsWithTheTypedAddressAndPastedCode) {
    Lobby l = at_join_form();
    ASSERT_TRUE(shows(l, "アドレス"));
    // Z and X are letters here: they type, they do not confirm.
    EXPECT_EQ(l.step(typed("zeta.example:47")), Lobby::Action::none);
    l.step(key(&LobbyInput::backspace));
    l.step(typed("131"));
    l.step(key(&LobbyInput::tab));
    // A copy from the host's console brings its line ending and spaces.
    l.step(pasted("  k7qm2x\r\n"));
    EXPECT_TRUE(shows(l, "zeta.example:4131"));
    EXPECT_TRUE(shows(l, "K7QM2X"));
    ASSERT_EQ(l.step(key(&LobbyInput::enter)), Lobby::Action::join);
    EXPECT_EQ(l.address().host, "zeta.example");
    EXPECT_EQ(l.address().port, 4131);
    EXPECT_EQ(std::string(l.code().begin(), l.code().end()), "K7QM2X");
}

TEST(Lobby, WhatCannotBeJoinedSaysWhyAndStays) {
    const struct {
        const char* what;
        const char* address;
        const char* code;
        const char* says;
    } cases[] = {
        {"no address", "", "K7QM2X", "ホストのアドレスを入れてください"},
        {"a port out of range", "10.0.0.2:70000", "K7QM2X", "アドレスが読めません"},
        {"a short code", "10.0.0.2", "K7QM", "コードは６文字です"},
        // Look-alikes are no letters of a code, and are not taken.
        {"look-alikes", "10.0.0.2", "O0I1K7", "コードは６文字です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l = at_join_form();
        l.step(typed(c.address));
        l.step(key(&LobbyInput::down));
        l.step(typed(c.code));
        EXPECT_EQ(l.step(key(&LobbyInput::enter)), Lobby::Action::none);
        EXPECT_TRUE(shows(l, c.says));
        EXPECT_TRUE(l.typing());
    }
}

TEST(Lobby, FieldsHoldOnlyWhatTheyMayAndAFailureIsShown) {
    Lobby l = at_join_form();
    l.step(typed(std::string(1000, 'a') + " ;/"));
    l.step(key(&LobbyInput::down));
    l.step(typed("ABCDEFGH"));
    const std::vector<std::string> lines = l.lines();
    bool address_bounded = false;
    for (const std::string& line : lines)
        if (line.find(std::string(Lobby::address_most, 'a')) != std::string::npos &&
            line.find(std::string(Lobby::address_most + 1, 'a')) == std::string::npos)
            address_bounded = true;
    EXPECT_TRUE(address_bounded);
    EXPECT_TRUE(shows(l, "ABCDEF_"));
    EXPECT_FALSE(shows(l, "ABCDEFG"));
    l.failed("つながりませんでした：the host refused: wrong session code");
    EXPECT_TRUE(shows(l, "wrong session code"));
}

// The relay's two forms: its address (remembered from last time, with the
// relay's own port when none is typed), and for joining the room's code.
TEST(Lobby, MeetsThroughARelayWithItsRememberedAddress) {
    const struct {
        const char* what;
        const char* remembered;
        int downs;                   // menu item: 2 makes a room, 3 joins one
        std::vector<std::string> typed;  // into the fields in turn (tab between)
        Lobby::Action action;
        const char* host;
        int port;
        const char* code;            // joined, or "" for none
        const char* says;            // when refused
    } cases[] = {
        {"a room on the remembered relay", "relay.example", 2, {}, Lobby::Action::relay_create, "relay.example", 47131, "", ""},
        {"a room on a relay typed with its port", "", 2, {"10.0.0.9:5000"}, Lobby::Action::relay_create, "10.0.0.9", 5000, "", ""},
        {"a room, the field empty", "", 2, {}, Lobby::Action::none, "", 0, "", "中継サーバーのアドレスを入れてください"},
        // The remembered relay is there: the form starts at the code.
        {"joining on the remembered relay", "[::1]:47200", 3, {"k7qm2x"}, Lobby::Action::relay_join, "::1", 47200, "K7QM2X", ""},
        {"joining with a short code", "relay.example", 3, {"K7Q"}, Lobby::Action::none, "", 0, "", "部屋を作った人の画面"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby l(c.remembered);
        for (int i = 0; i < c.downs; ++i) l.step(key(&LobbyInput::down));
        l.step(key(&LobbyInput::z));
        ASSERT_TRUE(l.typing());
        for (size_t i = 0; i < c.typed.size(); ++i) {
            if (i) l.step(key(&LobbyInput::tab));
            l.step(typed(c.typed[i]));
        }
        ASSERT_EQ(l.step(key(&LobbyInput::enter)), c.action);
        if (c.action == Lobby::Action::none) {
            EXPECT_TRUE(shows(l, c.says));
            continue;
        }
        EXPECT_EQ(l.address().host, c.host);
        EXPECT_EQ(l.address().port, c.port);
        if (*c.code) {
            EXPECT_EQ(std::string(l.code().begin(), l.code().end()), c.code);
        }
        EXPECT_FALSE(l.relay_text().empty());
    }
}
