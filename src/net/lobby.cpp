#include "lobby.h"

#include <cstring>

namespace net {

namespace {

// What an address may hold: a name, IPv4, IPv6 in brackets, a port.
bool address_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(".:-[]%_", c);
}

}  // namespace

void Lobby::add_text(const std::string& text) {
    for (char c : trimmed(text)) {
        if (field_ == 0) {
            if (address_char(c) && address_text_.size() < address_most) address_text_ += c;
        } else {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            // Only the code's own letters: a look-alike (O, 0, I, 1) is not
            // one, and is not taken.
            if (c != '\0' && std::strchr(code_alphabet, c) && code_text_.size() < code_length) code_text_ += c;
        }
    }
}

Lobby::Action Lobby::confirm_join() {
    std::string why;
    Address a;
    if (address_text_.empty()) {
        error_ = "ホストのアドレスを入れてください。";
        field_ = 0;
        return Action::none;
    }
    if (!parse_address(address_text_, &a, &why)) {
        error_ = "アドレスが読めません：" + why;
        field_ = 0;
        return Action::none;
    }
    Code c{};
    if (!parse_code(code_text_, &c)) {
        error_ = "コードは６文字です（ホストの画面にあります）。";
        field_ = 1;
        return Action::none;
    }
    address_ = a;
    code_ = c;
    error_.clear();
    return Action::join;
}

Lobby::Action Lobby::step(const LobbyInput& in) {
    if (screen_ == Screen::menu) {
        if (in.escape) return Action::leave;
        if (in.up || in.down || in.x || in.tab) choice_ = 1 - choice_;
        if (in.z || in.enter) {
            error_.clear();
            if (choice_ == 0) return Action::host;
            screen_ = Screen::join;
            field_ = address_text_.empty() ? 0 : 1;
        }
        return Action::none;
    }
    if (in.escape) {
        screen_ = Screen::menu;
        error_.clear();
        return Action::none;
    }
    if (in.up || in.down || in.tab) field_ = 1 - field_;
    if (in.backspace) {
        std::string& f = field_ == 0 ? address_text_ : code_text_;
        if (!f.empty()) f.pop_back();
    }
    add_text(in.typed);
    add_text(in.pasted);
    if (in.enter) return confirm_join();
    return Action::none;
}

void Lobby::failed(const std::string& why) { error_ = why; }

std::vector<std::string> Lobby::lines() const {
    std::vector<std::string> l;
    if (screen_ == Screen::menu) {
        l = {"ハルモア　オンライン対戦",
             "",
             std::string(choice_ == 0 ? "＞" : "　") + "ホストになる（1P）",
             std::string(choice_ == 1 ? "＞" : "　") + "ホストに参加する（2P）",
             "",
             "↑↓かXで選び、ZかEnterで決める。Escで終わる。"};
    } else {
        l = {"ホストに参加する（2P）",
             "",
             std::string(field_ == 0 ? "＞" : "　") + "アドレス　" + address_text_ + (field_ == 0 ? "_" : ""),
             std::string(field_ == 1 ? "＞" : "　") + "コード　　" + code_text_ + (field_ == 1 ? "_" : ""),
             "",
             "打つか、Ctrl+Vで貼り付ける。↑↓かTabで欄を移る。",
             "Enterで参加する。Escで戻る。"};
    }
    if (!error_.empty()) {
        l.push_back("");
        l.push_back(error_);
    }
    return l;
}

}  // namespace net
