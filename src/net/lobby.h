// The lobby of `harmoa --online`: for players who do not use a command
// line, a small screen before the game to host or to join by typing the
// host's address and the code. Only its state lives here (what a frame's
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
    enum class Action { none, host, join, leave };

    // What this frame's input leads to. After host or join, the lobby waits
    // for failed() (the player comes back to it) or is done with.
    Action step(const LobbyInput& in);
    // A host or join that did not come about: back where it was asked, with
    // the reason.
    void failed(const std::string& why);

    // The lines to show (UTF-8), top to bottom.
    std::vector<std::string> lines() const;
    // Whether the player is typing (the kit should take text).
    bool typing() const { return screen_ == Screen::join; }
    // The join's host and code, once step() said join.
    const Address& address() const { return address_; }
    const Code& code() const { return code_; }

    // What the fields hold at most: a name of 253 characters, a port and
    // the brackets of an IPv6 address.
    static constexpr size_t address_most = 253 + 8;

private:
    enum class Screen { menu, join };
    void add_text(const std::string& text);
    Action confirm_join();

    Screen screen_ = Screen::menu;
    int choice_ = 0;  // 0 host, 1 join
    int field_ = 0;   // 0 address, 1 code
    std::string address_text_;
    std::string code_text_;
    std::string error_;
    Address address_;
    Code code_{};
};

}  // namespace net
