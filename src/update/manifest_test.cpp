/*
 * Checks Manifest::from_json on whole manifests, on file entries written as objects or arrays, and
 * on a table of refused inputs whose error text must match exactly, down to line and column. read
 * passes a string's bytes as the span the parser takes. manifest_with wraps a files value in the
 * required top-level fields, so entry cases vary only the map.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace slx {
namespace {

std::expected<Manifest, UpdateError> read(std::string_view text) {
    return Manifest::from_json(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A complete object-form entry without zsync_url, so it reads back with that field empty.
constexpr std::string_view entry =
    R"({"arch":"x86_64","name":"Solvane.AppImage","url":"https://h/a","size":5,"sha256":"ab","signature_url":"https://h/a.asc"})";

// Supplies schema, version and key_fingerprint, leaving out the optional released, so only the
// files value can make a case fail.
std::string manifest_with(std::string_view files) {
    return R"({"schema":1,"version":"1.0.1","key_fingerprint":"AB CD","files":)" + std::string(files) + "}";
}

TEST(Manifest, ReadsAWholeManifest) {
    // The extra key with a nested value must be ignored. The whitespace after the closing brace
    // must not count as trailing characters.
    const auto manifest = read(R"({"schema":1,"version":"1.0.1","released":"today","key_fingerprint":"AB CD",
        "extra":[1,{"x":null}],"files":{"linux-appimage":)" +
                               std::string(entry) + R"(,"other":)" + std::string(entry) + "}}  \n");
    ASSERT_TRUE(manifest) << manifest.error().fmt();
    EXPECT_EQ(manifest->version, "1.0.1");
    EXPECT_EQ(manifest->released, "today");
    EXPECT_EQ(manifest->key_fingerprint, "AB CD");
    ASSERT_EQ(manifest->files.size(), 2u);
    const FileEntry& file = manifest->files.at("linux-appimage");
    EXPECT_EQ(file, (FileEntry{"x86_64", "Solvane.AppImage", "https://h/a", 5, "ab", "https://h/a.asc", std::nullopt}));
}

// Covers null and absent zsync_url and the largest u64 size. It also covers six- and seven-item
// arrays, a repeated map key where the later entry wins, escaped code points including a surrogate
// pair, and an unknown nested key that is ignored.
TEST(Manifest, ReadsEntriesOfEitherForm) {
    const struct {
        std::string_view files;
        FileEntry expected;
    } cases[] = {
        {R"({"k":{"name":"n","url":"u","size":0,"sha256":"s","signature_url":"g"}})", {"", "n", "u", 0, "s", "g", {}}},
        {R"({"k":{"name":"n","url":"u","size":1,"sha256":"s","signature_url":"g","zsync_url":null}})",
         {"", "n", "u", 1, "s", "g", {}}},
        {R"({"k":{"name":"n","url":"u","size":18446744073709551615,"sha256":"s","signature_url":"g","zsync_url":"z"}})",
         {"", "n", "u", UINT64_MAX, "s", "g", "z"}},
        {R"({"k":["a","n","u",2,"s","g"]})", {"a", "n", "u", 2, "s", "g", {}}},
        {R"({"k":["a","n","u",2,"s","g","z"]})", {"a", "n", "u", 2, "s", "g", "z"}},
        {R"({"k":["a","n","u",2,"s","g"],"k":["b","m","u",3,"s","g"]})", {"b", "m", "u", 3, "s", "g", {}}},
        {R"({"k":{"name":"n\u00e9\ud83c\udfb5","url":"u","size":1,"sha256":"s","signature_url":"g","q":{"name":1}}})",
         {"", "né🎵", "u", 1, "s", "g", {}}},
    };
    for (const auto& c : cases) {
        const auto manifest = read(manifest_with(c.files));
        ASSERT_TRUE(manifest) << c.files << ": " << manifest.error().fmt();
        EXPECT_EQ(manifest->files.at("k"), c.expected) << c.files;
    }
}

TEST(Manifest, RefusesWithItsDetails) {
    const std::string newer = "newer:";
    // Columns count from 1 at the offending character; the files value starts at column 65 and an
    // entry inside {"k": at column 70. A syntax fault later in the document wins over the schema
    // check, since parsing comes first. A byte-order mark is refused as the first value. The run
    // of open brackets stops at column 65. An entry missing both size and sha256 reports size,
    // because required fields are checked in table order.
    const struct {
        std::string text;
        std::string expected;  // "newer:N" for NewerFormat, else the Invalid detail
    } cases[] = {
        {R"({"version":"1"})", "missing field `schema` at line 1 column 1"},
        {R"({"schema":2})", "newer:2"},
        {R"({"schema":4294967295,"rest":[})", "expected value at line 1 column 30"},
        {R"([7])", "newer:7"},
        {R"([1])", "invalid length 1, expected struct Manifest with 5 elements at line 1 column 1"},
        {R"([1,2])", "invalid length 2, expected fewer elements in array at line 1 column 4"},
        {R"({"schema":-1})", "invalid type: integer `-1`, expected u32 at line 1 column 11"},
        {R"({"schema":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 11"},
        {R"({"schema":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 11"},
        {R"({"schema":1,"schema":1})", "duplicate field `schema` at line 1 column 13"},
        {R"({"schema":1,"version":"a","version":"b"})", "duplicate field `version` at line 1 column 27"},
        {R"({"schema":1,"version":"a","key_fingerprint":"k"})", "missing field `files` at line 1 column 1"},
        {R"({"schema":1})", "missing field `version` at line 1 column 1"},
        {R"({"schema":1} {})", "trailing characters at line 1 column 14"},
        {R"("x")", "invalid type: string \"x\", expected struct Head at line 1 column 1"},
        {"\xEF\xBB\xBF{\"schema\":1}", "expected value at line 1 column 1"},
        {"{\"schema\":1,\"x\":\"\xFF\"}", "invalid unicode code point at line 1 column 18"},
        {"{\"schema\":1,\"x\":\"\xC0\x80\"}", "invalid unicode code point at line 1 column 18"},
        {"{\"schema\":1,\"x\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 19"},
        {R"({"schema":1,"x":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 24"},
        {R"({"schema":1,"x":"\udc00"})", "lone trailing surrogate in hex escape at line 1 column 24"},
        {R"({"schema":1,"x":1e400})", "number out of range at line 1 column 17"},
        {R"({"schema":1,"x":01})", "invalid number at line 1 column 18"},
        {R"({"schema":1,"x":[1,]})", "trailing comma at line 1 column 20"},
        {"{\"schema\":1,\n  \"x\":tru}", "expected value at line 2 column 7"},
        {"", "EOF while parsing a value at line 1 column 1"},
        {std::string(200000, '['), "recursion limit exceeded at line 1 column 65"},
        {manifest_with(R"({"k":{"name":"n","url":"u","sha256":"s","signature_url":"g"}})"),
         "missing field `size` at line 1 column 70"},
        {manifest_with(R"({"k":{"name":"n","url":"u","signature_url":"g"}})"),
         "missing field `size` at line 1 column 70"},
        {manifest_with(R"({"k":{"name":"n","url":"u","size":-0,"sha256":"s","signature_url":"g"}})"),
         "invalid type: integer `-0`, expected u64 at line 1 column 99"},
        {manifest_with(R"({"k":{"name":"n","url":"u","size":18446744073709551616,"sha256":"s","signature_url":"g"}})"),
         "invalid type: integer `18446744073709551616`, expected u64 at line 1 column 99"},
        {manifest_with(R"({"k":["a","n","u",2,"s"]})"),
         "invalid length 5, expected struct FileEntry with 7 elements at line 1 column 70"},
        {manifest_with(R"({"k":["a"]})"),
         "invalid length 1, expected struct FileEntry with 7 elements at line 1 column 70"},
        {manifest_with(R"({"k":["a","n","u",2,"s","g",null,8]})"),
         "invalid length 8, expected fewer elements in array at line 1 column 98"},
        {manifest_with(R"({"k":5})"), "invalid type: integer `5`, expected struct FileEntry at line 1 column 70"},
        {manifest_with(R"([])"), "invalid type: sequence, expected a map at line 1 column 65"},
        {manifest_with(R"({"k":{"name":"n","url":"u","size":1,"sha256":"s","signature_url":"g","zsync_url":5}})"),
         "invalid type: integer `5`, expected a string or null at line 1 column 146"},
    };
    for (const auto& c : cases) {
        const auto manifest = read(c.text);
        // Only the first 80 characters are printed, so the long bracket case keeps failure output
        // short.
        ASSERT_FALSE(manifest) << c.text.substr(0, 80);
        if (c.expected.starts_with(newer)) {
            // std::stoul reads the number after "newer:", so "newer:7" is compared against
            // newer_format(7).
            EXPECT_EQ(manifest.error(), UpdateError::newer_format(std::stoul(c.expected.substr(newer.size()))));
        } else {
            // The expected detail is wrapped in the same Invalid error, so whatever fmt adds
            // around it appears on both sides.
            EXPECT_EQ(manifest.error().fmt(), UpdateError::invalid(c.expected).fmt()) << c.text.substr(0, 80);
        }
    }
}

}  // namespace
}  // namespace slx
