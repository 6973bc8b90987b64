// Feeds the text parsers of this library random and mutated inputs under the
// sanitizers: they must not crash, and their limits must hold.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "player/audio_settings.hpp"
#include "player/listfile.hpp"

namespace slx {
namespace {

// Well-formed inputs for each parser: an extended M3U list, a PLS list with out-of-order keys, a
// file URL with percent escapes, a relative path with both kinds of separator, and an audio
// settings text with CRLF and LF line ends. They are also spliced into mutated texts.
const std::vector<std::string> seeds = {
    "#EXTM3U\n#EXTINF:245 tvg-id=\"x\",Song\nsong.mp3\n#EXTINF:-1,Radio\nhttp://radio.example/s\n",
    "\xEF\xBB\xBF\n[PlayList]\nFile2=b.mp3\nFile1=a.mp3\nTitle3=x\nLength1=61.5\nNumberOfEntries=3\nVersion=2\n",
    "file://localhost/home/me/My%20Song%c3%a9%00.mp3",
    "../../sub\\dir\\a.mp3",
    "slx-audio-settings 1\r\ncrossfade=1\ncrossfade_secs=7\nauto_level=on\ntarget_lufs=-18\nlevel_mode=album\n",
};

// Pieces that mutate repeats up to 200 times, to build long runs of escapes, separators, digits,
// tags and bytes that are not plain ASCII.
const std::vector<std::string> runs = {"%", "=", "9", "\n", "\r\n", "#EXTINF:", "File", "\xC3", "\xEF\xBB\xBF",
                                       "-", "."};

std::string mutate(std::string text, std::mt19937_64& random) {
    // Between 1 and 6 edits per call.
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < edits; ++i) {
        // at ranges over [0, size], so an edit can also land at the end of the text.
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 5) {
            case 0:
                // Overwriting needs an existing byte, so an edit that lands at the end is skipped.
                if (at < text.size()) text[at] = static_cast<char>(random());
                break;
            case 1: {
                const std::string& run = runs[random() % runs.size()];
                std::string inserted;
                for (size_t n = 1 + random() % 200; n > 0; --n) inserted += run;
                text.insert(at, inserted);
                break;
            }
            // std::string::erase clamps the count, so an erase near the end removes fewer than the
            // drawn number of bytes.
            case 2: text.erase(at, random() % 16); break;
            // Copies up to 63 bytes from a random start in the text itself and inserts them at
            // `at`.
            case 3: text.insert(at, text.substr(random() % (text.size() + 1), random() % 64)); break;
            case 4: text.insert(at, seeds[random() % seeds.size()]); break;
        }
    }
    return text;
}

std::string random_text(std::mt19937_64& random) {
    std::string text(random() % 512, '\0');
    for (char& c : text)
        c = static_cast<char>(random() % 4 == 0 ? random() : "%=0123456789\n\r #:/\\.aZ"[random() % 23]);
    return text;
}

void check_parsers(const std::string& text) {
    // Every entry from any of the three list parsers must have a non-empty path without NUL,
    // fields within max_field_bytes, and a finite, non-negative duration. The list length must
    // stay within max_entries.
    for (const auto& entries : {listfile::parse(text), listfile::parse_m3u(text), listfile::parse_pls(text)}) {
        ASSERT_LE(entries.size(), listfile::max_entries);
        for (const ListEntry& e : entries) {
            ASSERT_FALSE(e.path.empty());
            ASSERT_LE(e.path.size(), listfile::max_field_bytes);
            ASSERT_EQ(e.path.find('\0'), std::string::npos);
            ASSERT_LE(e.title.value_or("").size(), listfile::max_field_bytes);
            const double duration = e.duration.value_or(0);
            ASSERT_TRUE(std::isfinite(duration) && duration >= 0);
        }
    }
    // The text is used as an entry resolved against a fixed list path. Only for file URLs must the
    // result be valid UTF-8 without NUL.
    const std::string resolved = listfile::resolve_entry("/music/lists/a.m3u", text);
    if (utf8::trim(text).starts_with("file://")) {
        ASSERT_TRUE(utf8::is_valid(resolved));
        ASSERT_EQ(resolved.find('\0'), std::string::npos);
    }
    // With the roles swapped, the text is the list path; this call only has to return without
    // crashing.
    listfile::resolve_entry(text, "a.mp3");
    // Settings are only checked when parse gives them. Any accepted text must yield a crossfade of
    // 2 to 10 and a target of -23 to -10.
    if (const auto s = audio_settings::parse(text)) {
        ASSERT_GE(s->crossfade_secs, 2);
        ASSERT_LE(s->crossfade_secs, 10);
        ASSERT_GE(s->target_lufs, -23);
        ASSERT_LE(s->target_lufs, -10);
    }
}

TEST(ParsersRobustness, RandomAndMutatedTexts) {
    // The fixed seed makes every run see the same 5000 inputs.
    std::mt19937_64 random(17);
    for (int i = 0; i < 5000; ++i) {
        // Every fourth input is random text; the rest are mutated seeds.
        const std::string text = i % 4 == 0 ? random_text(random) : mutate(seeds[random() % seeds.size()], random);
        check_parsers(text);
        // An ASSERT inside check_parsers returns only from that helper, so the loop checks for a
        // fatal failure itself and stops, naming the input.
        if (HasFatalFailure()) FAIL() << "input " << i;
    }
}

TEST(ParsersRobustness, HugeLinesAndManyLines) {
    // Each text is built from runs of 2^20 bytes, or a 2^16-digit PLS index, to push the parsers
    // past their size limits.
    check_parsers("#EXTINF:" + std::string(1 << 20, '9') + "," + std::string(1 << 20, 't') + "\n" +
                  std::string(1 << 20, 'p'));
    check_parsers("[playlist]\nFile" + std::string(1 << 16, '1') + "=a\nLength1=" + std::string(1 << 20, '5'));
    check_parsers("file://" + std::string(1 << 20, '%'));
    check_parsers(std::string(1 << 20, '\n') + std::string(1 << 20, '='));
    // A crossfade value of 2^20 nines must either be rejected or come out within 2 to 10.
    check_parsers("slx-audio-settings 1\ncrossfade_secs=" + std::string(1 << 20, '9'));
}

}  // namespace
}  // namespace slx
