#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace slx::probe {

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

template <class T>
std::string json_or_null(const std::optional<T>& value) {
    return value ? std::to_string(*value) : "null";
}

}  // namespace slx::probe
