/*
 * Parses a JSON text by recursive descent over one shared cursor. parse builds a Reader, and
 * document reads a single value and then refuses anything but white space. read_value picks the
 * object, array, string, literal or number reader from the first character. Each reader advances
 * pos_ and returns faults carrying the position from here(). line_ and line_begin_ change only in
 * skip_space, which is enough because strings refuse raw control characters. Error::fmt and
 * Value::describe turn faults and values into message text.
 */
#include "update/json.hpp"

#include <cmath>
#include <cstdlib>

#include "core/utf8.hpp"

namespace slx::json {
namespace {

class Reader {
public:
    // Only a view is kept, so the text must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text) {}

    std::expected<Value, Error> document() {
        skip_space();
        auto value = read_value(0);
        if (!value) return value;
        skip_space();
        // For "1 2", the fault points at the 2, column 3.
        if (pos_ < text_.size()) return fault("trailing characters");
        return value;
    }

private:
    std::unexpected<Error> fault(std::string text) const { return std::unexpected(Error{std::move(text), here()}); }

    // Lines and columns count bytes from 1. A line ends only in white space:
    // a raw line feed anywhere else is a fault.
    Position here() const { return {line_, static_cast<uint32_t>(pos_ - line_begin_ + 1)}; }

    // Only these four characters count as space; anything else, such as a form feed, reaches
    // read_value and faults.
    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            if (text_[pos_] == '\n') {
                ++line_;
                line_begin_ = pos_ + 1;
            }
            ++pos_;
        }
    }

    bool take(std::string_view word) {
        // pos_ never passes the end here, so substr yields an empty view at the end and the match
        // fails.
        if (!text_.substr(pos_).starts_with(word)) return false;
        pos_ += word.size();
        return true;
    }

    std::expected<Value, Error> read_value(int depth) {
        if (pos_ >= text_.size()) return fault("EOF while parsing a value");
        Value value;
        // The value starts as Null, positioned at its first character.
        value.at = here();
        switch (text_[pos_]) {
            // depth counts open containers starting from 0, so 64 nested arrays parse and the 65th
            // faults.
            case '{': return read_object(std::move(value), depth + 1);
            case '[': return read_array(std::move(value), depth + 1);
            case '"': {
                value.type = Value::Type::String;
                auto text = read_string();
                if (!text) return std::unexpected(text.error());
                value.text = std::move(*text);
                return value;
            }
            case 't':
            case 'f':
                value.type = Value::Type::Bool;
                value.boolean = text_[pos_] == 't';
                // "tru" faults here, while "trueX" takes "true" and faults later on the X.
                if (take(value.boolean ? "true" : "false")) return value;
                return fault("expected value");
            case 'n':
                // null keeps the default Null type.
                if (take("null")) return value;
                return fault("expected value");
            // Any other character, a stray '}' included, faults in read_number as "expected
            // value".
            default: return read_number(std::move(value));
        }
    }

    std::expected<Value, Error> read_object(Value value, int depth) {
        if (depth > max_depth) return fault("recursion limit exceeded");
        value.type = Value::Type::Object;
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return value;
        }
        for (;;) {
            skip_space();
            if (pos_ >= text_.size()) return fault("EOF while parsing an object");
            // A '}' reached here follows a comma, as in {"a":1,}.
            if (text_[pos_] != '"') return fault(text_[pos_] == '}' ? "trailing comma" : "key must be a string");
            Value::Member member;
            member.at = here();
            auto key = read_string();
            if (!key) return std::unexpected(key.error());
            member.key = std::move(*key);
            skip_space();
            if (pos_ >= text_.size()) return fault("EOF while parsing an object");
            if (text_[pos_] != ':') return fault("expected `:`");
            ++pos_;
            skip_space();
            // The object's own depth is passed on, and only a nested container adds one.
            auto item = read_value(depth);
            if (!item) return item;
            member.value = std::move(*item);
            // Repeated keys are all kept, in document order.
            value.members.push_back(std::move(member));
            skip_space();
            if (pos_ >= text_.size()) return fault("EOF while parsing an object");
            if (text_[pos_] == '}') {
                ++pos_;
                return value;
            }
            if (text_[pos_] != ',') return fault("expected `,` or `}`");
            ++pos_;
        }
    }

    std::expected<Value, Error> read_array(Value value, int depth) {
        if (depth > max_depth) return fault("recursion limit exceeded");
        value.type = Value::Type::Array;
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return value;
        }
        for (;;) {
            skip_space();
            // Catches "[1,]".
            if (pos_ < text_.size() && text_[pos_] == ']') return fault("trailing comma");
            auto item = read_value(depth);
            if (!item) return item;
            value.items.push_back(std::move(*item));
            skip_space();
            if (pos_ >= text_.size()) return fault("EOF while parsing a list");
            if (text_[pos_] == ']') {
                ++pos_;
                return value;
            }
            if (text_[pos_] != ',') return fault("expected `,` or `]`");
            ++pos_;
        }
    }

    bool digit_at(size_t at) const { return at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; }

    std::expected<Value, Error> read_number(Value value) {
        const size_t begin = pos_;
        // "-" alone faults. A leading zero may not be followed by a digit, so "01" faults while
        // "0" and "0.5" parse.
        if (text_[pos_] == '-') ++pos_;
        if (!digit_at(pos_)) return fault("expected value");
        if (text_[pos_] == '0') {
            ++pos_;
            if (digit_at(pos_)) return fault("invalid number");
        }
        while (digit_at(pos_)) ++pos_;
        bool integer = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            integer = false;
            // "1." faults because a digit must follow the point.
            if (!digit_at(++pos_)) return fault("invalid number");
            while (digit_at(pos_)) ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digit_at(pos_)) return fault("invalid number");
            while (digit_at(pos_)) ++pos_;
        }
        value.type = Value::Type::Number;
        value.text = std::string(text_.substr(begin, pos_ - begin));
        // strtod over the text as written catches overflow. "1e400" becomes infinite, and pos_ is
        // reset so the fault points at the number's first character.
        if (!std::isfinite(std::strtod(value.text.c_str(), nullptr))) {
            pos_ = begin;
            return fault("number out of range");
        }
        // Only non-negative integers get an exact value. The check (MAX − digit) / 10 works before
        // multiplying: 18446744073709551615 fits, and 18446744073709551616 leaves is_unsigned
        // false and the value 0.
        if (integer && value.text[0] != '-') {
            uint64_t number = 0;
            bool fits = true;
            for (const char c : value.text) {
                const uint64_t digit = static_cast<uint64_t>(c - '0');
                if (number > (UINT64_MAX - digit) / 10) fits = false;
                number = number * 10 + digit;
            }
            value.is_unsigned = fits;
            value.unsigned_value = fits ? number : 0;
        }
        return value;
    }

    std::expected<uint32_t, Error> read_hex4() {
        if (pos_ + 4 > text_.size()) {
            // Running out mid-escape puts the fault's column at the end of the text.
            pos_ = text_.size();
            return fault("EOF while parsing a string");
        }
        uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return fault("invalid escape");
            unit = unit * 16 + static_cast<uint32_t>(digit);
        }
        return unit;
    }

    std::expected<std::string, Error> read_string() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) return fault("EOF while parsing a string");
            const auto byte = static_cast<unsigned char>(text_[pos_]);
            if (byte == '"') {
                ++pos_;
                return out;
            }
            // Raw tab and line feed fault here too, since JSON wants them escaped.
            if (byte < 0x20) return fault("control character (\\u0000-\\u001F) found while parsing a string");
            if (byte == '\\') {
                auto escaped = read_escape(out);
                if (!escaped) return std::unexpected(escaped.error());
                continue;
            }
            if (byte < 0x80) {
                out += static_cast<char>(byte);
                ++pos_;
                continue;
            }
            const size_t begin = pos_;
            const char32_t c = utf8::next(text_, pos_);
            const std::string_view encoded = text_.substr(begin, pos_ - begin);
            // A decode to the replacement character counts as invalid unless the bytes were the
            // encoded replacement character itself.
            if (c == utf8::replacement_char && encoded != "\xEF\xBF\xBD") {
                // Reset so the fault points at the first byte of the bad sequence.
                pos_ = begin;
                return fault("invalid unicode code point");
            }
            // Valid multi-byte characters are copied unchanged.
            out += encoded;
        }
    }

    std::expected<void, Error> read_escape(std::string& out) {
        ++pos_;
        if (pos_ >= text_.size()) return fault("EOF while parsing a string");
        const char c = text_[pos_++];
        switch (c) {
            case '"': out += '"'; return {};
            case '\\': out += '\\'; return {};
            case '/': out += '/'; return {};
            case 'b': out += '\b'; return {};
            case 'f': out += '\f'; return {};
            case 'n': out += '\n'; return {};
            case 'r': out += '\r'; return {};
            case 't': out += '\t'; return {};
            case 'u': break;
            default: return fault("invalid escape");
        }
        auto unit = read_hex4();
        if (!unit) return std::unexpected(unit.error());
        char32_t code = *unit;
        if (code >= 0xDC00 && code <= 0xDFFF) return fault("lone trailing surrogate in hex escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!take("\\u")) return fault("lone leading surrogate in hex escape");
            auto low = read_hex4();
            if (!low) return std::unexpected(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) return fault("lone leading surrogate in hex escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        }
        utf8::append(out, code);
        return {};
    }

    std::string_view text_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
    // Offset of the current line's first byte, used by here() for the column.
    size_t line_begin_ = 0;
};

}  // namespace

std::string Error::fmt() const {
    return text + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

std::string Value::describe() const {
    switch (type) {
        case Type::Null: return "null";
        case Type::Bool: return boolean ? "boolean `true`" : "boolean `false`";
        case Type::Number:
            // With no '.', 'e' or 'E', the text counts as an integer: "-1" is "integer `-1`", and
            // "1e3" is floating point.
            if (text.find_first_of(".eE") == std::string::npos) return "integer `" + text + "`";
            return "floating point `" + text + "`";
        case Type::String: return "string \"" + text + "\"";
        case Type::Array: return "sequence";
        case Type::Object: return "map";
    }
    return "value";
}

// The Reader is a temporary, and the returned Value holds its own copies of the text.
std::expected<Value, Error> parse(std::string_view document) { return Reader(document).document(); }

}  // namespace slx::json
