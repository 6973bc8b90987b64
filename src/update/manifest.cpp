/*
 * Parses a JSON manifest in two reads of one parsed document. The first read takes only "schema"
 * into a Head, so a schema other than 1 is NewerFormat before any other field is checked; the
 * second fills the Manifest. Each record is a table of Field slots: read_record matches an object
 * by key or an array by position. store writes each value through the slot's typed pointer and
 * recurses into read_entries for the files map.
 */
#include "update/manifest.hpp"

#include <string_view>
#include <variant>

#include "update/json.hpp"

namespace slx {
namespace {

using json::Value;
using Fault = std::unexpected<json::Error>;

// Where a record's fields go: a string, an optional string, a number.
using Target =
    std::variant<std::string*, std::optional<std::string>*, uint64_t*, uint32_t*, std::map<std::string, FileEntry>*>;

// One slot of a record table: the key matched in an object, whether its absence is a fault, and
// where its value goes. In the array form, the slot's index in the table is its position.
struct Field {
    std::string_view name;
    bool required;
    Target target;
};

Fault fault(std::string text, json::Position at) { return Fault(json::Error{std::move(text), at}); }

Fault wrong_type(const Value& value, std::string_view expected) {
    return fault("invalid type: " + value.describe() + ", expected " + std::string(expected), value.at);
}

// Declared ahead because store recurses into it for the files map, and it reaches store again
// through read_entry.
std::expected<void, json::Error> read_entries(const Value& value, std::map<std::string, FileEntry>& files);

std::expected<void, json::Error> store(const Value& value, Target target) {
    if (auto* text = std::get_if<std::string*>(&target)) {
        if (value.type != Value::Type::String) return wrong_type(value, "a string");
        **text = value.text;
    } else if (auto* optional = std::get_if<std::optional<std::string>*>(&target)) {
        if (value.type == Value::Type::Null) {
            (*optional)->reset();
        } else if (value.type == Value::Type::String) {
            **optional = value.text;
        } else {
            return wrong_type(value, "a string or null");
        }
    } else if (auto* wide = std::get_if<uint64_t*>(&target)) {
        // A negative, fractional or too-large number is refused here as a type fault; the tests
        // show -0 and 18446744073709551616 landing here.
        if (value.type != Value::Type::Number || !value.is_unsigned) return wrong_type(value, "u64");
        **wide = value.unsigned_value;
    } else if (auto* narrow = std::get_if<uint32_t*>(&target)) {
        if (value.type != Value::Type::Number || !value.is_unsigned) return wrong_type(value, "u32");
        // The u32 range is checked after the type, so 4294967296 gives an "invalid value" fault
        // rather than an "invalid type" one.
        if (value.unsigned_value > UINT32_MAX) {
            return fault("invalid value: integer `" + value.text + "`, expected u32", value.at);
        }
        **narrow = static_cast<uint32_t>(value.unsigned_value);
    } else {
        return read_entries(value, *std::get<std::map<std::string, FileEntry>*>(target));
    }
    return {};
}

// A record from an object (fields by name, in any order) or an array
// (fields by position).
std::expected<void, json::Error> read_record(const Value& value, std::span<Field> fields, std::string_view name,
                                             std::string_view described) {
    if (value.type == Value::Type::Array) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i < value.items.size()) {
                if (auto stored = store(value.items[i], fields[i].target); !stored) return stored;
                continue;
            }
            // When the array runs out at index i, every later field must be optional. The number
            // reported is the index of the first required field left unfilled: a five-item
            // FileEntry array fails on signature_url with length 5, while six items pass.
            for (size_t missing = i; missing < fields.size(); ++missing) {
                if (fields[missing].required) {
                    return fault("invalid length " + std::to_string(missing) + ", expected " + std::string(described),
                                 value.at);
                }
            }
            return {};
        }
        // Reached only when every field took an item; extra items fault at the first one past the
        // table, as with an eighth item in a FileEntry array.
        if (value.items.size() > fields.size()) {
            return fault("invalid length " + std::to_string(value.items.size()) + ", expected fewer elements in array",
                         value.items[fields.size()].at);
        }
        return {};
    }
    if (value.type != Value::Type::Object) return wrong_type(value, "struct " + std::string(name));
    std::vector<bool> seen(fields.size(), false);
    // Unknown keys are skipped without a fault; a key matching a field already seen is a duplicate
    // fault placed at that member.
    for (const auto& member : value.members) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (member.key != fields[i].name) continue;
            if (seen[i]) return fault("duplicate field `" + member.key + "`", member.at);
            seen[i] = true;
            if (auto stored = store(member.value, fields[i].target); !stored) return stored;
        }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i])
            return fault("missing field `" + std::string(fields[i].name) + "`", value.at);
    }
    return {};
}

std::expected<void, json::Error> read_entry(const Value& value, FileEntry& entry) {
    // The array form follows this table's order, so arch comes first even though it is optional.
    Field fields[] = {
        {"arch", false, &entry.arch},
        {"name", true, &entry.name},
        {"url", true, &entry.url},
        {"size", true, &entry.size},
        {"sha256", true, &entry.sha256},
        {"signature_url", true, &entry.signature_url},
        {"zsync_url", false, &entry.zsync_url},
    };
    return read_record(value, fields, "FileEntry", "struct FileEntry with 7 elements");
}

std::expected<void, json::Error> read_entries(const Value& value, std::map<std::string, FileEntry>& files) {
    if (value.type != Value::Type::Object) return wrong_type(value, "a map");
    for (const auto& member : value.members) {
        FileEntry entry;
        if (auto read = read_entry(member.value, entry); !read) return read;
        // A repeated key: the later entry replaces the earlier.
        files.insert_or_assign(member.key, std::move(entry));
    }
    return {};
}

UpdateError invalid(const json::Error& error) { return UpdateError::invalid(error.fmt()); }

}  // namespace

std::expected<Manifest, UpdateError> Manifest::from_json(std::span<const uint8_t> bytes) {
    const auto document = json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!document) return std::unexpected(invalid(document.error()));

    Head head;
    // Other keys are ignored on this pass, so only schema's presence and type matter; an array
    // such as [7] also yields NewerFormat 7.
    Field gate[] = {{"schema", true, &head.schema}};
    if (auto read = read_record(*document, gate, "Head", "struct Head with 1 element"); !read) {
        return std::unexpected(invalid(read.error()));
    }
    // Checked before the full read, so a schema-2 document with fields this code does not know is
    // NewerFormat rather than Invalid.
    if (head.schema != 1) return std::unexpected(UpdateError::newer_format(head.schema));

    Manifest manifest;
    Field fields[] = {
        {"schema", true, &manifest.schema},      {"version", true, &manifest.version},
        {"released", false, &manifest.released}, {"key_fingerprint", true, &manifest.key_fingerprint},
        {"files", true, &manifest.files},
    };
    if (auto read = read_record(*document, fields, "Manifest", "struct Manifest with 5 elements"); !read) {
        return std::unexpected(invalid(read.error()));
    }
    return manifest;
}

}  // namespace slx
