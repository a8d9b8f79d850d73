/*
 * Keeps the state of a small text screen that turns a frame's input into an action. step() either
 * moves through the menu or edits the open form, where field_ indexes the list fields() gives for
 * the current screen. Enter runs confirm(), which checks the typed text and, when it is good,
 * stores the address and code before returning the menu item's action. lines() renders the same
 * state, and the error line is shared by confirm() and failed().
 */
#include "lobby.h"

#include <cstring>

#include "relay_client.h"

namespace net {

namespace {

// What an address may hold: a name, IPv4, IPv6 in brackets, a port.
bool address_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(".:-[]%_", c);
}

// The menu, in order: what each item says and the form it opens (none for
// hosting, which needs nothing typed).
struct MenuItem {
    const char* text;
    Lobby::Action action;
};
// choice_ indexes this table while a form is open too: it gives the form's title in lines() and
// the action confirm() returns.
const MenuItem menu[] = {
    {"ホストになる（1P）", Lobby::Action::host},
    {"ホストに参加する（2P）", Lobby::Action::join},
    {"中継サーバーで部屋を作る（1P）", Lobby::Action::relay_create},
    {"中継サーバーの部屋に入る（2P）", Lobby::Action::relay_join},
};
const int menu_items = static_cast<int>(sizeof menu / sizeof menu[0]);

}  // namespace

// The remembered address goes through the same filter and length limit as typed text, so unfit
// characters are dropped one by one rather than the whole being refused.
Lobby::Lobby(const std::string& relay) {
    for (char c : trimmed(relay))
        if (address_char(c) && relay_text_.size() < address_most) relay_text_ += c;
}

std::vector<Lobby::Field> Lobby::fields() const {
    switch (screen_) {
    case Screen::join: return {Field::address, Field::code};
    case Screen::relay_create: return {Field::relay};
    case Screen::relay_join: return {Field::relay, Field::code};
    case Screen::menu: break;
    }
    return {Field::address};
}

// Characters that do not fit the field, or come after it is full, are dropped silently. A pasted
// code keeps its good letters even when others lie between them.
void Lobby::add_text(const std::string& text) {
    const Field f = field();
    std::string& into = text_of(f);
    for (char c : trimmed(text)) {
        if (f != Field::code) {
            if (address_char(c) && into.size() < address_most) into += c;
        } else {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            // Only the code's own letters: a look-alike (O, 0, I, 1) is not
            // one, and is not taken.
            if (c != '\0' && std::strchr(code_alphabet, c) && into.size() < code_length) into += c;
        }
    }
}

// Reports the first problem only and moves the cursor to its field. address_ and code_ are written
// after every check has passed, so a failed attempt leaves the earlier values alone.
Lobby::Action Lobby::confirm() {
    const std::vector<Field> fs = fields();
    // True for both relay forms, and picks the text, the default port and the wording of the
    // errors together.
    const bool relay = screen_ != Screen::join;
    const std::string& typed = relay ? relay_text_ : address_text_;
    std::string why;
    Address a;
    if (typed.empty()) {
        error_ = relay ? "中継サーバーのアドレスを入れてください。" : "ホストのアドレスを入れてください。";
        field_ = 0;
        return Action::none;
    }
    if (!parse_address(typed, &a, &why, relay ? default_relay_port : default_port)) {
        error_ = "アドレスが読めません：" + why;
        field_ = 0;
        return Action::none;
    }
    Code c{};
    // The form for making a room has one field, so the code check is skipped there and code_ is
    // reset to its zeroed value.
    if (fs.size() > 1 && !parse_code(code_text_, &c)) {
        error_ = relay ? "コードは６文字です（部屋を作った人の画面にあります）。" : "コードは６文字です（ホストの画面にあります）。";
        field_ = 1;
        return Action::none;
    }
    address_ = a;
    code_ = c;
    error_.clear();
    return menu[choice_].action;
}

Lobby::Action Lobby::step(const LobbyInput& in) {
    if (screen_ == Screen::menu) {
        if (in.escape) return Action::leave;
        // Adding menu_items - 1 steps back without going negative: with four items, up from 0
        // gives 3 % 4 = 3, the last.
        if (in.up) choice_ = (choice_ + menu_items - 1) % menu_items;
        if (in.down || in.x || in.tab) choice_ = (choice_ + 1) % menu_items;
        if (in.z || in.enter) {
            error_.clear();
            const Action a = menu[choice_].action;
            // Hosting returns at once and leaves screen_ on the menu, so a later failed() shows
            // its reason under the menu.
            if (a == Action::host) return a;
            screen_ = a == Action::join ? Screen::join : a == Action::relay_create ? Screen::relay_create : Screen::relay_join;
            // Straight to what is still to be typed.
            field_ = 0;
            const std::vector<Field> fs = fields();
            // With a remembered relay address the cursor starts on the code, provided the form has
            // one.
            if (!text_of(fs[0]).empty() && fs.size() > 1) field_ = 1;
        }
        // Returning here keeps the text of the frame that opened the form, such as the Z itself,
        // from being typed into it.
        return Action::none;
    }
    // The typed text is kept, so opening the form again shows it.
    if (in.escape) {
        screen_ = Screen::menu;
        error_.clear();
        return Action::none;
    }
    const int count = static_cast<int>(fields().size());
    // Up and down both move forward, which comes to the same thing because no form has more than
    // two fields.
    if (in.up || in.down || in.tab) field_ = (field_ + 1) % count;
    if (in.backspace) {
        std::string& f = text_of(field());
        // Removing one byte removes one character, since the filters let no multi-byte character
        // into a field.
        if (!f.empty()) f.pop_back();
    }
    // Text is added before Enter is looked at, so what was typed or pasted in the same frame is
    // part of what confirm() checks.
    add_text(in.typed);
    add_text(in.pasted);
    if (in.enter) return confirm();
    return Action::none;
}

// Only the error changes: the screen, the cursor and the typed text are as step() left them, ready
// for another try.
void Lobby::failed(const std::string& why) { error_ = why; }

std::vector<std::string> Lobby::lines() const {
    std::vector<std::string> l;
    if (screen_ == Screen::menu) {
        l = {"ハルモア　オンライン対戦", ""};
        for (int i = 0; i < menu_items; ++i) l.push_back(std::string(choice_ == i ? "＞" : "　") + menu[i].text);
        l.push_back("");
        l.push_back("↑↓かXで選び、ZかEnterで決める。Escで終わる。");
    } else {
        l = {menu[choice_].text, ""};
        const std::vector<Field> fs = fields();
        for (size_t i = 0; i < fs.size(); ++i) {
            const bool here = static_cast<int>(i) == field_;
            const char* label = fs[i] == Field::address ? "アドレス　" : fs[i] == Field::relay ? "中継　　　" : "コード　　";
            const std::string& text = fs[i] == Field::address ? address_text_ : fs[i] == Field::relay ? relay_text_ : code_text_;
            l.push_back(std::string(here ? "＞" : "　") + label + text + (here ? "_" : ""));
        }
        l.push_back("");
        l.push_back(fs.size() > 1 ? "打つか、Ctrl+Vで貼り付ける。↑↓かTabで欄を移る。" : "打つか、Ctrl+Vで貼り付ける。");
        if (screen_ == Screen::relay_create) l.push_back("部屋のコードは次の画面に出ます。");
        l.push_back(screen_ == Screen::relay_create ? "Enterで部屋を作る。Escで戻る。" : "Enterで参加する。Escで戻る。");
    }
    if (!error_.empty()) {
        l.push_back("");
        l.push_back(error_);
    }
    return l;
}

}  // namespace net
