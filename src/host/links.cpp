#include "host/links.hpp"

#include <string>
#include <thread>

#include "core/spawn.hpp"
#include "core/utf8.hpp"

namespace slx::links {
namespace {

bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

}  // namespace

bool is_web_link(std::string_view text) {
    constexpr std::string_view prefix = "https://";
    if (!text.starts_with(prefix) || text.size() == prefix.size() || text[prefix.size()] == '/') return false;
    if (!utf8::is_valid(text)) return false;
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        if (utf8::is_white_space(c) || is_control(c)) return false;
    }
    return true;
}

void open(std::string_view link) {
    if (!is_web_link(link)) return;
    auto child = spawn::start("xdg-open", {std::string(link)}, false);
    if (!child) return;
    try {
        std::thread(wait_opener, child->pid).detach();
    } catch (const std::system_error&) {
        // Without a waiter the finished opener stays a zombie until the
        // program ends; the main thread never waits for another program.
    }
}

void wait_opener(pid_t child) { spawn::wait(child); }

}  // namespace slx::links
