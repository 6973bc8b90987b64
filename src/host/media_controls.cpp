/*
 * Connects the application to an MPRIS service on the D-Bus session bus. start checks for a bus
 * and creates two channels; the receiving ends go to MprisMediaControls and the other ends to the
 * service it starts. The application pushes metadata, playback state and volume through
 * MprisService::update, and pulls desktop requests with poll and take_window_request. poll also
 * republishes an extrapolated position once a second while playing. Covers become files in a cover
 * folder, named by a hash of their bytes and offered to the desktop as file URLs.
 */
#include "host/media_controls.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/arith.hpp"
#include "core/atomic_file.hpp"
#include "core/fnv1a.hpp"
#include "core/utf8.hpp"
#include "host/app_id.hpp"
#include "host/dbus_session.hpp"
#include "host/mpris_service.hpp"
#include "host/paths.hpp"
#include "host/storage.hpp"

namespace slx {
namespace {

using std::chrono::microseconds;

// The largest part of a cover that names its file.
constexpr size_t cover_hash_bytes = 8'388'608;

// The unreserved URL bytes plus '/', which separates path segments; cover_url percent-encodes
// every other byte.
bool kept_in_url(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// Keeps its own copy of the last playback record, with the clock instant it was taken. It uses
// this copy to tell real jumps from normal progress, and to move the published position forward
// with no new input from the application.
class MprisMediaControls final : public MediaControlsHost {
public:
    MprisMediaControls(std::unique_ptr<MprisService> service, Channel<MediaKeyEvent>::Receiver events,
                       Channel<WindowRequest>::Receiver window_requests, std::string display_name,
                       std::string cover_folder, std::shared_ptr<const MonotonicClock> clock)
        : service_(std::move(service)),
          events_(std::move(events)),
          window_requests_(std::move(window_requests)),
          display_name_(std::move(display_name)),
          cover_folder_(std::move(cover_folder)),
          clock_(std::move(clock)) {}

    // Removes the last cover file this host wrote, then stops the service, which gives up the bus
    // name.
    ~MprisMediaControls() override {
        if (last_cover_) ::unlink(last_cover_->c_str());
        service_.reset();
    }

    void publish(const NowPlayingInfo& info) override {
        // Length stays unset unless it is known and positive, so a stream or a zero length shows
        // no length. A cover that cannot be written leaves the art URL empty rather than failing
        // the publish.
        MprisMetadata metadata{info.title, info.artist, info.album, std::nullopt, std::nullopt};
        if (info.length_known && info.length_us > 0) metadata.length_us = info.length_us;
        if (info.cover) metadata.art_url = write_cover(*info.cover);
        service_->update([&](MprisState& state) {
            state.metadata = std::move(metadata);
            // Counting up the track changes the track id the service shows, so each publish counts
            // as a new item even with the same title.
            ++state.track;
        });
    }

    std::optional<MediaKeyEvent> poll() override {
        // Refreshes first, so the shown position is current before any request is handed back.
        refresh_position();
        return events_.try_take();
    }

    void set_playback_state(const PlaybackRecord& record) override {
        const auto now = clock_->now();
        // The desktop hears of a jump only when the position leaves the course it extrapolates.
        const int64_t drift = stamp_ ? sat_sub(record.position_us, extrapolated(now)) : 0;
        // Drift is measured against the course of the previous record, so it must be computed
        // before record_ and stamp_ are replaced. The first record has no stamp and counts as no
        // drift. Example: playing at 10,000,000 µs at rate 1, then 10,700,000 given 500 ms later,
        // is expected at 10,500,000, so drift is 200,000 and there is no jump. 60,000,000 instead
        // is a jump; a stopped record never is.
        const bool jumped = record.status != PlaybackRecord::Stopped && (drift > 1'000'000 || drift < -1'000'000);
        record_ = record;
        stamp_ = now;
        send(jumped);
    }

    // The volume goes to the service as given, with no range check here.
    void set_volume(float volume) override {
        service_->update([&](MprisState& state) { state.volume = volume; });
    }

    std::optional<WindowRequest> take_window_request() override { return window_requests_.try_take(); }

private:
    // The published position moved on to `now` at the published rate while playing.
    int64_t extrapolated(MonotonicClock::Instant now) const {
        // When paused or stopped, or when the clock has not moved past the stamp, the stored
        // position is kept. Otherwise elapsed microseconds times the rate are added with
        // saturation: 500,000 µs at rate 2.0 adds 1,000,000.
        if (record_.status != PlaybackRecord::Playing || now <= *stamp_) return record_.position_us;
        const auto elapsed = std::chrono::duration_cast<microseconds>(now - *stamp_).count();
        return sat_add(record_.position_us, sat_cast<int64_t>(static_cast<double>(elapsed) * record_.rate));
    }

    void send(bool jumped) {
        PlaybackRecord shown = record_;
        // Only the published copy is clamped at zero. record_ keeps a negative position, so later
        // extrapolation starts from the real value.
        shown.position_us = std::max<int64_t>(shown.position_us, 0);
        service_->update([&](MprisState& state) {
            state.playback = shown;
            // The stamp tells the service when the published position was valid.
            state.stamp = *stamp_;
            // seeks counts announced jumps. refresh_position passes false, so its regular steps
            // are never announced.
            if (jumped) ++state.seeks;
        });
    }

    // Once a second while playing, the published position moves on by the
    // elapsed time at the published rate, so the desktop's clock stays in step.
    void refresh_position() {
        // Needs a stamp, so nothing happens before the first set_playback_state.
        if (!stamp_ || record_.status != PlaybackRecord::Playing) return;
        const auto now = clock_->now();
        // Waits while the clock is behind the stamp or less than a second past it. Example:
        // playing from 10,000,000 at rate 2.0, after 1.5 s the record becomes 13,000,000 and the
        // stamp moves to now, so the next step starts from there.
        if (now < *stamp_ || now - *stamp_ < std::chrono::seconds(1)) return;
        record_.position_us = extrapolated(now);
        stamp_ = now;
        send(false);
    }

    // Writes the picture into the cover folder; its URL, or none when it cannot be written.
    std::optional<std::string> write_cover(const CoverPicture& cover) {
        // The name comes from the picture's bytes, so the same picture maps to the same path and
        // is rewritten in place.
        const std::string path = paths::join(cover_folder_, media_controls::cover_file_name(cover));
        if (!storage::make_private_folders(cover_folder_) || !atomic_file::replace(path, cover.data, {.sync = false}))
            return std::nullopt;
        // The old file is removed only after the new one is written, and only when the path
        // differs, so republishing the same cover keeps its file. If the write fails, the previous
        // cover stays on record.
        if (last_cover_ && *last_cover_ != path) ::unlink(last_cover_->c_str());
        last_cover_ = path;
        return media_controls::cover_url(path);
    }

    std::unique_ptr<MprisService> service_;
    Channel<MediaKeyEvent>::Receiver events_;
    Channel<WindowRequest>::Receiver window_requests_;
    std::string display_name_;
    std::string cover_folder_;
    std::shared_ptr<const MonotonicClock> clock_;
    // The one cover file this host has written and still keeps; it is removed when replaced or
    // when the host is destroyed.
    std::optional<std::string> last_cover_;
    // The host's copy of the published playback state and when it was valid.
    PlaybackRecord record_;
    // Empty until the first set_playback_state; extrapolation and refreshing wait for it.
    std::optional<MonotonicClock::Instant> stamp_;
};

}  // namespace

namespace media_controls {

bool bus_available() { return dbus_session::address().has_value(); }

// For example, pid 4242 with another instance running gives the application id followed by
// ".instance4242".
std::string bus_name(bool another_instance, pid_t pid) {
    std::string name(host::app_id);
    if (another_instance) name += ".instance" + std::to_string(pid);
    return name;
}

std::expected<std::unique_ptr<MediaControlsHost>, std::string> start(std::string display_name, std::string bus_name,
                                                                     std::string cover_folder,
                                                                     std::shared_ptr<const MonotonicClock> clock) {
    // Fails early, before any channel or service exists, when no session bus address is found.
    if (!bus_available()) return std::unexpected("no D-Bus session bus");
    auto [events_in, events_out] = Channel<MediaKeyEvent>::make();
    auto [requests_in, requests_out] = Channel<WindowRequest>::make();
    auto service = MprisService::start("org.mpris.MediaPlayer2." + bus_name, display_name,
                                       {std::move(events_in), std::move(requests_in)}, clock);
    if (!service) return std::unexpected(service.error());
    return std::make_unique<MprisMediaControls>(std::move(*service), std::move(events_out), std::move(requests_out),
                                                std::move(display_name), std::move(cover_folder), std::move(clock));
}

std::string cover_file_name(const CoverPicture& cover) {
    // Only the first cover_hash_bytes bytes are hashed, so pictures that differ only beyond that
    // prefix share a name. Any MIME type containing "png" gives ".png"; every other type,
    // including an empty one, gives ".jpg".
    const std::span<const uint8_t> hashed(cover.data.data(), std::min(cover.data.size(), cover_hash_bytes));
    const bool png = cover.mime.find("png") != std::string::npos;
    return "cover-" + fnv1a::hex(hashed) + (png ? ".png" : ".jpg");
}

std::string cover_url(std::string_view path) {
    std::string url = path.starts_with('/') ? "file://" : "file:///";
    for (const unsigned char c : path) {
        if (kept_in_url(c)) {
            url += static_cast<char>(c);
        } else {
            // Every other byte, UTF-8 bytes included, becomes '%' and two uppercase hex digits: a
            // space gives %20 and 0xC3 gives %C3.
            static constexpr char digits[] = "0123456789ABCDEF";
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

}  // namespace media_controls
}  // namespace slx
