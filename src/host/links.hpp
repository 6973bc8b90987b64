#pragma once

// Web links handed to the desktop's opener, so the user's browser shows them.

#include <sys/types.h>

#include <string_view>

namespace slx::links {

// "https://", then at least one byte that is not "/", and no white space or
// control character anywhere; text that is not UTF-8 is refused.
bool is_web_link(std::string_view text);

// Starts "xdg-open" with the link as its one argument and reaps it on a
// thread of its own; links that is_web_link refuses, and an opener that
// cannot start, are dropped without a word.
void open(std::string_view link);

// The waiter thread's body: waits for the opener to end and releases it.
void wait_opener(pid_t child);

}  // namespace slx::links
