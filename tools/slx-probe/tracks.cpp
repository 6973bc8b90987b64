// slx-probe tracks FILE: the container, its tracks, tags, chapters and cover
// as one JSON object on one line.

#include <openssl/evp.h>

#include <cstdio>

#include "commands.hpp"
#include "digest.hpp"
#include "json.hpp"

namespace slx::probe {

namespace {

// Maps the kind to its JSON name; a value outside the enum prints as audio.
const char* kind_name(TrackKind kind) {
    switch (kind) {
        case TrackKind::Video: return "video";
        case TrackKind::Audio: return "audio";
        case TrackKind::Subtitle: return "subtitle";
    }
    return "audio";
}

// Formats one float with the given printf format into at most 63 characters.
std::string format_float(float value, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(value));
    return buf;
}

// One track as a JSON object with a fixed key order. sample_rate and channels are null unless the
// track has audio info, width and height are null unless it has video info, and language is null
// when absent.
std::string track_json(const TrackInfo& t) {
    std::string s = "{\"id\": " + std::to_string(t.id);
    s += ", \"kind\": " + json_string(kind_name(t.kind));
    s += ", \"codec\": " + json_string(t.codec);
    s += ", \"time_base\": [" + std::to_string(t.time_base.num) + ", " + std::to_string(t.time_base.den) + "]";
    s += ", \"sample_rate\": " + (t.audio ? std::to_string(t.audio->sample_rate) : "null");
    s += ", \"channels\": " + (t.audio ? std::to_string(t.audio->channels) : "null");
    s += ", \"width\": " + (t.video ? std::to_string(t.video->width) : "null");
    s += ", \"height\": " + (t.video ? std::to_string(t.video->height) : "null");
    s += ", \"language\": " + (t.language ? json_string(*t.language) : "null");
    return s + "}";
}

// The tags that are present, each as text.
std::string tags_json(const MediaTags& tags) {
    // Collected as key and text pairs so that commas are placed once below. Absent tags are left
    // out, and numbers and reals are emitted as JSON strings; for example, year 1999 becomes
    // "year": "1999".
    std::vector<std::pair<const char*, std::string>> fields;
    auto text = [&](const char* key, const std::optional<std::string>& v) {
        if (v) fields.emplace_back(key, *v);
    };
    auto number = [&](const char* key, const auto& v) {
        if (v) fields.emplace_back(key, std::to_string(*v));
    };
    auto real = [&](const char* key, const std::optional<float>& v, const char* format) {
        if (v) fields.emplace_back(key, format_float(*v, format));
    };
    text("title", tags.title);
    text("artist", tags.artist);
    text("album", tags.album);
    text("album_artist", tags.album_artist);
    text("genre", tags.genre);
    number("track", tags.track.number);
    number("track_total", tags.track.total);
    number("disc", tags.disc.number);
    number("disc_total", tags.disc.total);
    number("year", tags.year);
    real("track_lufs", tags.track_lufs, "%.2f");
    real("album_lufs", tags.album_lufs, "%.2f");
    real("track_peak", tags.track_peak, "%.6f");
    real("album_peak", tags.album_peak, "%.6f");
    // gapless appears only when set, and then as the string "true".
    if (tags.gapless) fields.emplace_back("gapless", "true");

    std::string s = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) s += ", ";
        s += json_string(fields[i].first) + ": " + json_string(fields[i].second);
    }
    return s + "}";
}

}  // namespace

int run_tracks(std::span<const std::string> args) {
    if (args.size() != 1) return fail_usage("tracks takes one FILE");
    auto demuxer = open_media(args[0]);
    if (!demuxer) return exit_failure;

    // Keys are written in a fixed order so that the one-line output stays stable for tests.
    std::string s = "{\"container\": " + json_string(to_string(demuxer->kind()));
    s += ", \"duration_us\": " + json_or_null(demuxer->duration());
    s += ", \"tracks\": [";
    for (size_t i = 0; i < demuxer->tracks().size(); ++i) {
        if (i) s += ", ";
        s += track_json(demuxer->tracks()[i]);
    }
    s += "], \"tags\": " + tags_json(demuxer->tags());
    s += ", \"chapters\": [";
    for (size_t i = 0; i < demuxer->chapters().size(); ++i) {
        const Chapter& c = demuxer->chapters()[i];
        if (i) s += ", ";
        s += "{\"start_us\": " + std::to_string(c.start) + ", \"title\": " + json_string(c.title) + "}";
    }
    const auto& cover = demuxer->tags().cover;
    // The cover is given as the hex SHA-256 of its bytes, or null when there is none.
    s += "], \"cover_sha256\": " + (cover ? json_string(digest_hex(cover->data, EVP_sha256())) : "null") + "}\n";
    std::fputs(s.c_str(), stdout);
    return exit_ok;
}

}  // namespace slx::probe
