// The lobby of `harmoa --online`: for players who do not use a command
// line, a small screen before the game to host, to join by typing the
// host's address and the code, or to meet through a relay (making a room,
// or joining one by its code). Only its state lives here (what a frame's
// keys and typing do to it, and the lines it shows); the online game reads
// the keys and draws the lines through the kit.
#pragma once

#include <string>
#include <vector>

#include "messages.h"
#include "tcp.h"

namespace net {

// One frame of the player's hands: keys just pressed, and text typed or
// pasted (UTF-8).
struct LobbyInput {
    bool up = false, down = false;
    bool x = false;        // moves on, as on the title
    bool z = false;        // confirms on the menu (a letter in the form)
    bool enter = false;
    bool tab = false;
    bool backspace = false;
    bool escape = false;
    std::string typed;
    std::string pasted;    // Ctrl+V
};

class Lobby {
public:
    enum class Action { none, host, join, relay_create, relay_join, leave };

    // `relay`: the relay's address the player used last, to start with.
    explicit Lobby(const std::string& relay = "");

    // What this frame's input leads to. After host, join or a relay's, the
    // lobby waits for failed() (the player comes back to it) or is done with.
    Action step(const LobbyInput& in);
    // A host or join that did not come about: back where it was asked, with
    // the reason.
    void failed(const std::string& why);

    // The lines to show (UTF-8), top to bottom.
    std::vector<std::string> lines() const;
    // Whether the player is typing (the kit should take text).
    bool typing() const { return screen_ != Screen::menu; }
    // The host's or the relay's address and the code, once step() said
    // join, relay_create (no code) or relay_join.
    const Address& address() const { return address_; }
    const Code& code() const { return code_; }
    // The relay's address as typed, to be offered again next time.
    const std::string& relay_text() const { return relay_text_; }

    // What the fields hold at most: a name of 253 characters, a port and
    // the brackets of an IPv6 address.
    static constexpr size_t address_most = 253 + 8;

private:
    // Each form is the menu item that opened it.
    enum class Screen { menu, join, relay_create, relay_join };
    enum class Field { address, relay, code };
    std::vector<Field> fields() const;
    Field field() const { return fields()[static_cast<size_t>(field_)]; }
    std::string& text_of(Field f) { return f == Field::address ? address_text_ : f == Field::relay ? relay_text_ : code_text_; }
    void add_text(const std::string& text);
    Action confirm();

    Screen screen_ = Screen::menu;
    int choice_ = 0;  // the menu's item
    int field_ = 0;   // the form's field
    std::string address_text_;
    std::string relay_text_;
    std::string code_text_;
    std::string error_;
    Address address_;
    Code code_{};
};

}  // namespace net
