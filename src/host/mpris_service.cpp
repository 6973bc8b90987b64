/*
 * Publishes the player on the D-Bus session bus as an MPRIS media player. `start` opens a
 * connection, claims the bus name, registers one object path whose handler wraps each incoming
 * message in a short-lived `MprisRequests`, and then runs `serve` on its own thread. Control calls
 * become `MediaKeyEvent` or `WindowRequest` values sent through `outputs_`, while property reads
 * answer from a copy of `state_` taken under `mutex_`. Each turn of the service loop dispatches
 * queued calls, then compares the current state with the last announced one and emits
 * `PropertiesChanged` and `Seeked` signals. `wake` makes the loop run again, and the destructor
 * sets `stopping_` and wakes the thread before joining it.
 */
#include "host/mpris_service.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/arith.hpp"
#include "host/app_id.hpp"

namespace slx {
namespace {

namespace bus = dbus_session;

// The single object path: method calls are served here and every signal is emitted from it.
constexpr const char* object_path = "/org/mpris/MediaPlayer2";
constexpr const char* root_interface = "org.mpris.MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";
// Bounds both the bus connection in `start` and the blocking `RequestName` call.
constexpr int start_timeout_ms = 2000;
// The application's speed range.
constexpr double minimum_rate = 0.25;
// Reported only as the `MinimumRate` and `MaximumRate` properties; a `Set` of `Rate` does not
// check against them.
constexpr double maximum_rate = 4.0;

// Returned word for word by `Introspect`, so it must list the same properties and methods that the
// `properties` table and the handlers below serve.
constexpr const char* introspection = R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  <signal name="PropertiesChanged"><arg type="s"/><arg type="a{sv}"/><arg type="as"/></signal>
 </interface>
 <interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/><method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
 </interface>
 <interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/><method name="Previous"/><method name="Pause"/><method name="PlayPause"/>
  <method name="Stop"/><method name="Play"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="readwrite"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="readwrite"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
 </interface>
</node>
)";

// libdbus reads a basic value through a pointer, so the value is copied into a local to take its
// address.
void append_double(DBusMessageIter& iter, double value) {
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_DOUBLE, &value);
}
// Converts to `dbus_int64_t` so the pointer has the exact type libdbus reads for `INT64`.
void append_int64(DBusMessageIter& iter, int64_t value) {
    const dbus_int64_t v = value;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT64, &v);
}

// Track 0 maps to the MPRIS NoTrack path; any other number becomes its own path, e.g. 42 gives
// `/org/solvane/Solvane/track/42`.
std::string track_path(uint64_t track) {
    if (track == 0) return "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    return "/org/solvane/Solvane/track/" + std::to_string(track);
}

// `mpris:trackid` is always written; without metadata it carries the NoTrack path and nothing else
// follows.
void append_metadata(DBusMessageIter& iter, const MprisState& state) {
    bus::append_dict(iter, [&](DBusMessageIter& dict) {
        const std::string track = track_path(state.metadata ? state.track : 0);
        bus::append_entry(dict, "mpris:trackid", "o", [&](DBusMessageIter& v) {
            const char* path = track.c_str();
            dbus_message_iter_append_basic(&v, DBUS_TYPE_OBJECT_PATH, &path);
        });
        if (!state.metadata) return;
        const MprisMetadata& m = *state.metadata;
        const auto text = [&](std::string_view key, const std::string& value) {
            bus::append_entry(dict, key, "s", [&](DBusMessageIter& v) { bus::append_string(v, value); });
        };
        text("xesam:title", m.title);
        // `xesam:artist` has type `as`, so the one artist is sent as a one-element array, and the
        // key is left out when empty.
        if (!m.artist.empty()) {
            bus::append_entry(dict, "xesam:artist", "as",
                              [&](DBusMessageIter& v) { bus::append_string_array(v, {m.artist}); });
        }
        if (!m.album.empty()) text("xesam:album", m.album);
        // The length and art URL keys are written only when those values are present.
        if (m.length_us)
            bus::append_entry(dict, "mpris:length", "x", [&](DBusMessageIter& v) { append_int64(v, *m.length_us); });
        if (m.art_url) text("mpris:artUrl", *m.art_url);
    });
}

// Any status other than `Playing` or `Paused` reads as `Stopped`.
const char* status_text(uint8_t status) {
    switch (status) {
        case PlaybackRecord::Playing: return "Playing";
        case PlaybackRecord::Paused: return "Paused";
        default: return "Stopped";
    }
}

// One row per exposed property, giving the interface it belongs to and the D-Bus type its value
// has.
struct Property {
    const char* interface;
    const char* name;
    const char* signature;
    // Announced with PropertiesChanged when its value changes.
    bool announced;
};

// The one table behind `Get` lookup, the order of `GetAll` replies and the choice of what
// `announce` compares. An announced row needs its own case in `announce`'s `changed`, otherwise it
// falls through to the `has_session` comparison.
constexpr Property properties[] = {
    {root_interface, "CanQuit", "b", false},
    {root_interface, "CanRaise", "b", false},
    {root_interface, "HasTrackList", "b", false},
    {root_interface, "Identity", "s", false},
    {root_interface, "DesktopEntry", "s", false},
    {root_interface, "SupportedUriSchemes", "as", false},
    {root_interface, "SupportedMimeTypes", "as", false},
    {player_interface, "PlaybackStatus", "s", true},
    {player_interface, "Rate", "d", true},
    {player_interface, "Metadata", "a{sv}", true},
    {player_interface, "Volume", "d", true},
    {player_interface, "Position", "x", false},
    {player_interface, "MinimumRate", "d", false},
    {player_interface, "MaximumRate", "d", false},
    {player_interface, "CanGoNext", "b", true},
    {player_interface, "CanGoPrevious", "b", true},
    {player_interface, "CanPlay", "b", true},
    {player_interface, "CanPause", "b", true},
    {player_interface, "CanSeek", "b", true},
    {player_interface, "CanControl", "b", false},
};

// Linear scan that needs both the interface and the name to match; returns nullptr when no row
// matches.
const Property* find_property(std::string_view interface, std::string_view name) {
    for (const auto& property : properties) {
        if (interface == property.interface && name == property.name) return &property;
    }
    return nullptr;
}

// True only for the two MPRIS interfaces, not for the standard Properties or Introspectable ones.
bool known_interface(std::string_view interface) {
    return interface == root_interface || interface == player_interface;
}

}  // namespace

// Stopped always reads as 0, paused returns the stored position, and playing extrapolates from
// `stamp` by elapsed time times rate. E.g. 1,000,000 µs stored, rate 1.5 and 2 s elapsed give
// 1,000,000 + 3,000,000 = 4,000,000. Saturating arithmetic keeps huge gaps from overflowing, and
// the result is never below 0.
int64_t MprisState::position_at(MonotonicClock::Instant now) const {
    int64_t position = playback.position_us;
    if (playback.status == PlaybackRecord::Stopped) return 0;
    // The `now > stamp` test keeps a clock reading earlier than the stamp from moving the position
    // backwards.
    if (playback.status == PlaybackRecord::Playing && now > stamp) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - stamp).count();
        position = sat_add(position, sat_cast<int64_t>(static_cast<double>(elapsed) * playback.rate));
    }
    return std::max<int64_t>(position, 0);
}

// The service thread's answers to method calls on the player's path.
struct MprisRequests {
    // Reaches MprisService's private members, so it must be a friend of that class.
    MprisService& service;
    DBusConnection* connection;

    // Takes ownership of `answer` and releases it once queued; a null message is skipped.
    void reply(DBusMessage* answer) {
        if (answer == nullptr) return;
        dbus_connection_send(connection, answer, nullptr);
        dbus_message_unref(answer);
    }
    void error(DBusMessage* call, const char* name, const std::string& text) {
        reply(dbus_message_new_error(call, name, text.c_str()));
    }
    void empty_reply(DBusMessage* call) { reply(dbus_message_new_method_return(call)); }

    // Copies the whole state under the lock, so a reply is built from one consistent moment
    // without holding `mutex_`.
    MprisState snapshot() {
        std::lock_guard lock(service.mutex_);
        return service.state_;
    }

    // Wraps the value in a variant of the row's signature, so each branch must append exactly that
    // type. `Position` is extrapolated to the moment of the call, and `CanSeek` needs both a
    // session and a known duration.
    void append_value(DBusMessageIter& iter, const Property& property, const MprisState& state) {
        const std::string_view name = property.name;
        bus::append_variant(iter, property.signature, [&](DBusMessageIter& v) {
            if (name == "CanQuit" || name == "CanRaise" || name == "CanControl") bus::append_bool(v, true);
            else if (name == "HasTrackList") bus::append_bool(v, false);
            else if (name == "Identity") bus::append_string(v, service.identity_);
            else if (name == "DesktopEntry") bus::append_string(v, host::app_id);
            else if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") bus::append_string_array(v, {});
            else if (name == "PlaybackStatus") bus::append_string(v, status_text(state.playback.status));
            else if (name == "Rate") append_double(v, state.playback.rate);
            else if (name == "Metadata") append_metadata(v, state);
            else if (name == "Volume") append_double(v, state.volume);
            else if (name == "Position") append_int64(v, state.position_at(service.clock_->now()));
            else if (name == "MinimumRate") append_double(v, minimum_rate);
            else if (name == "MaximumRate") append_double(v, maximum_rate);
            else if (name == "CanGoNext") bus::append_bool(v, state.playback.can_next);
            else if (name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause")
                bus::append_bool(v, state.playback.has_session);
            else if (name == "CanSeek")
                bus::append_bool(v, state.playback.has_session && state.playback.duration_known);
        });
    }

    void get(DBusMessage* call, const char* interface, const char* name) {
        const Property* property = find_property(interface, name);
        // An unknown name is reported as an unknown interface when the interface itself is
        // foreign, otherwise as an unknown property.
        if (property == nullptr) {
            if (!known_interface(interface))
                return error(call, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no interface ") + interface);
            return error(call, DBUS_ERROR_UNKNOWN_PROPERTY, std::string("no property ") + name);
        }
        DBusMessage* answer = dbus_message_new_method_return(call);
        DBusMessageIter iter;
        dbus_message_iter_init_append(answer, &iter);
        append_value(iter, *property, snapshot());
        reply(answer);
    }

    void get_all(DBusMessage* call, const char* interface) {
        if (!known_interface(interface))
            return error(call, DBUS_ERROR_UNKNOWN_INTERFACE, std::string("no interface ") + interface);
        // One snapshot serves every entry, so the values in a single reply agree with each other.
        const MprisState state = snapshot();
        DBusMessage* answer = dbus_message_new_method_return(call);
        DBusMessageIter iter;
        dbus_message_iter_init_append(answer, &iter);
        bus::append_dict(iter, [&](DBusMessageIter& dict) {
            for (const auto& property : properties) {
                // Only rows of the requested interface are included, in table order.
                if (std::string_view(property.interface) != interface) continue;
                DBusMessageIter entry;
                // The entry is opened by hand because its value is the variant built by
                // `append_value`.
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                bus::append_string(entry, property.name);
                append_value(entry, property, state);
                dbus_message_iter_close_container(&dict, &entry);
            }
        });
        reply(answer);
    }

    // Set: Volume becomes a request; Rate is answered and changes nothing.
    void set(DBusMessage* call) {
        DBusMessageIter iter;
        dbus_message_iter_init(call, &iter);
        // The arguments arrive as interface, name, then variant. A non-string reads as empty and
        // then fails the lookup.
        const std::string interface = bus::read_string(iter).value_or("");
        dbus_message_iter_next(&iter);
        const std::string name = bus::read_string(iter).value_or("");
        dbus_message_iter_next(&iter);
        const Property* property = find_property(interface, name);
        if (property == nullptr) {
            if (!known_interface(interface))
                return error(call, DBUS_ERROR_UNKNOWN_INTERFACE, "no interface " + interface);
            return error(call, DBUS_ERROR_UNKNOWN_PROPERTY, "no property " + name);
        }
        // Only `Volume` and `Rate` are writable; every other known property gets a read-only
        // error.
        if (name != "Volume" && name != "Rate")
            return error(call, DBUS_ERROR_PROPERTY_READ_ONLY, name + " is read-only");
        auto value = bus::enter_variant(iter);
        double number = 0.0;
        if (value && dbus_message_iter_get_arg_type(&*value) == DBUS_TYPE_DOUBLE)
            dbus_message_iter_get_basic(&*value, &number);
        // Rejects a missing variant, any non-double (an integer 1 included), NaN and infinities.
        if (!value || dbus_message_iter_get_arg_type(&*value) != DBUS_TYPE_DOUBLE || !std::isfinite(number)) {
            return error(call, DBUS_ERROR_INVALID_ARGS, name + " takes a finite number");
        }
        // Clamped to 0..1 before sending, e.g. 1.7 becomes 1.0 and -0.2 becomes 0.0. `state_` is
        // not touched here, so a change is announced only after the state itself holds the new
        // volume.
        if (name == "Volume") {
            service.outputs_.events.send(
                {MediaKeyEvent::SetVolume, static_cast<float>(std::clamp(number, 0.0, 1.0)), 0});
        }
        empty_reply(call);
    }

    // The MPRIS rule for SetPosition: a call for another track than the one
    // shown (it may have changed meanwhile), or for a position before the
    // start or past the end, is ignored.
    static bool sets_current_position(const MprisState& state, const char* track, int64_t micros) {
        // The track is compared as a path string, so the caller must echo the `mpris:trackid` last
        // shown. With a length of 180,000,000 µs, a request for 200,000,000 is refused; with no
        // length known, any non-negative position passes.
        if (!state.metadata || track == nullptr || track_path(state.track) != track || micros < 0) return false;
        return !state.metadata->length_us || micros <= *state.metadata->length_us;
    }

    // The reply is sent as soon as the event is queued and does not wait for the player to act on
    // it.
    void event(DBusMessage* call, int32_t kind, int64_t micros = 0) {
        service.outputs_.events.send({kind, 0.0f, micros});
        empty_reply(call);
    }

    // The player's methods with their signatures; false when unknown.
    bool player_method(DBusMessage* call, std::string_view member, std::string_view signature) {
        // The six argument-less controls, each mapped to the event it sends.
        static constexpr std::pair<std::string_view, int32_t> plain[] = {
            {"Play", MediaKeyEvent::Play}, {"Pause", MediaKeyEvent::Pause}, {"PlayPause", MediaKeyEvent::PlayPause},
            {"Stop", MediaKeyEvent::Stop}, {"Next", MediaKeyEvent::Next},   {"Previous", MediaKeyEvent::Previous},
        };
        for (const auto& [name, kind] : plain) {
            if (member != name) continue;
            // Returning true means the method was recognised even when its arguments were wrong,
            // so `handle` does not add an unknown-method error on top.
            if (!signature.empty()) return invalid(call), true;
            return event(call, kind), true;
        }
        if (member == "Seek") {
            if (signature != "x") return invalid(call), true;
            dbus_int64_t micros = 0;
            // The offset is relative and may be negative; the signature was checked above, so the
            // result of the read is not tested.
            dbus_message_get_args(call, nullptr, DBUS_TYPE_INT64, &micros, DBUS_TYPE_INVALID);
            return event(call, MediaKeyEvent::SeekBy, micros), true;
        }
        if (member == "SetPosition") {
            if (signature != "ox") return invalid(call), true;
            const char* track = nullptr;
            dbus_int64_t micros = 0;
            dbus_message_get_args(call, nullptr, DBUS_TYPE_OBJECT_PATH, &track, DBUS_TYPE_INT64, &micros,
                                  DBUS_TYPE_INVALID);
            // A refused `SetPosition` still gets an empty reply, but no event is sent.
            if (!sets_current_position(snapshot(), track, micros)) return empty_reply(call), true;
            return event(call, MediaKeyEvent::SeekTo, micros), true;
        }
        if (member == "OpenUri") {
            if (signature != "s") return invalid(call), true;
            // Accepted with an empty reply and no event; `SupportedUriSchemes` is reported empty.
            return empty_reply(call), true;
        }
        return false;
    }

    bool root_method(DBusMessage* call, std::string_view member, std::string_view signature) {
        if (member != "Raise" && member != "Quit") return false;
        if (!signature.empty()) return invalid(call), true;
        // These go to the window-request channel, not to the media-key events.
        service.outputs_.window_requests.send(member == "Raise" ? WindowRequest::Raise : WindowRequest::Quit);
        empty_reply(call);
        return true;
    }

    // Called only when the message names an interface, since the standard interfaces cannot be
    // reached by member name alone.
    bool standard_method(DBusMessage* call, std::string_view interface, std::string_view member,
                         std::string_view signature) {
        if (interface == DBUS_INTERFACE_INTROSPECTABLE && member == "Introspect") {
            if (!signature.empty()) return invalid(call), true;
            DBusMessage* answer = dbus_message_new_method_return(call);
            // libdbus takes a pointer to the `const char*` for a string argument, hence
            // `&introspection`.
            dbus_message_append_args(answer, DBUS_TYPE_STRING, &introspection, DBUS_TYPE_INVALID);
            return reply(answer), true;
        }
        if (interface != DBUS_INTERFACE_PROPERTIES) return false;
        const char* first = nullptr;
        const char* second = nullptr;
        if (member == "Get") {
            if (signature != "ss") return invalid(call), true;
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second,
                                  DBUS_TYPE_INVALID);
            return get(call, first, second), true;
        }
        if (member == "GetAll") {
            if (signature != "s") return invalid(call), true;
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &first, DBUS_TYPE_INVALID);
            return get_all(call, first), true;
        }
        if (member == "Set") {
            if (signature != "ssv") return invalid(call), true;
            return set(call), true;
        }
        return false;
    }

    void invalid(DBusMessage* call) { error(call, DBUS_ERROR_INVALID_ARGS, "wrong arguments"); }

    // Every method call gets exactly one reply from here: a result, or an error when nothing
    // claimed it. Other message types are left to other handlers.
    DBusHandlerResult handle(DBusMessage* call) {
        if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const char* interface = dbus_message_get_interface(call);
        const std::string_view member = dbus_message_get_member(call);
        const std::string_view signature = dbus_message_get_signature(call);
        const std::string_view named = interface != nullptr ? interface : "";
        // D-Bus allows a method call without an interface; then the player's methods and then the
        // root's are matched by member name alone.
        const bool any = interface == nullptr;
        const bool handled = ((any || named == player_interface) && player_method(call, member, signature)) ||
                             ((any || named == root_interface) && root_method(call, member, signature)) ||
                             (!any && standard_method(call, named, member, signature));
        if (!handled) {
            // The error names an unknown interface only when the named interface is none of the
            // four served here; otherwise the method is the unknown part.
            if (!any && !known_interface(named) && named != DBUS_INTERFACE_PROPERTIES &&
                named != DBUS_INTERFACE_INTROSPECTABLE) {
                error(call, DBUS_ERROR_UNKNOWN_INTERFACE, "no interface " + std::string(named));
            } else {
                error(call, DBUS_ERROR_UNKNOWN_METHOD, "no method " + std::string(member));
            }
        }
        // Always HANDLED for method calls, because an answer or error has already been sent.
        return DBUS_HANDLER_RESULT_HANDLED;
    }
};

namespace {

// `user` is the MprisService registered in `start`; a fresh `MprisRequests` is built for each
// message and discarded after it.
DBusHandlerResult on_message(DBusConnection* connection, DBusMessage* message, void* user) {
    MprisRequests requests{*static_cast<MprisService*>(user), connection};
    return requests.handle(message);
}

// Only the message function is set; no unregister callback is given.
const DBusObjectPathVTable player_vtable = {nullptr, on_message, nullptr, nullptr, nullptr, nullptr};

// `DO_NOT_QUEUE` makes a taken name fail at once instead of leaving this connection waiting in
// line for it. Any answer other than `PRIMARY_OWNER` is treated as taken.
std::expected<void, std::string> request_name(DBusConnection* connection, const std::string& name) {
    bus::Message request(
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RequestName"));
    const char* text = name.c_str();
    const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
    dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_UINT32, &flags, DBUS_TYPE_INVALID);
    auto reply = bus::call(connection, request.get(), start_timeout_ms);
    if (!reply) return std::unexpected(reply.error());
    dbus_uint32_t answer = 0;
    if (!dbus_message_get_args(reply->get(), nullptr, DBUS_TYPE_UINT32, &answer, DBUS_TYPE_INVALID) ||
        answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        return std::unexpected("the bus name " + name + " is taken");
    }
    return {};
}

}  // namespace

// The steps go in order: connect, validate the name, claim it, build the service, check the
// eventfd, register the path, start the thread. A failure after construction destroys the service
// through the `unique_ptr`, and the destructor joins only a thread that was started.
std::expected<std::unique_ptr<MprisService>, std::string> MprisService::start(
    const std::string& bus_name, std::string identity, Outputs outputs, std::shared_ptr<const MonotonicClock> clock) {
    auto connection = bus::open(start_timeout_ms);
    if (!connection) return std::unexpected(connection.error());
    // The bus accepts only valid names; ours are built from the id and a number.
    if (!dbus_validate_bus_name(bus_name.c_str(), nullptr)) return std::unexpected("invalid bus name " + bus_name);
    if (auto named = request_name(connection->get(), bus_name); !named) return std::unexpected(named.error());
    std::unique_ptr<MprisService> service(
        new MprisService(std::move(*connection), std::move(identity), std::move(outputs), std::move(clock)));
    if (service->wake_fd_ < 0) return std::unexpected("cannot make a wake-up descriptor");
    if (!dbus_connection_try_register_object_path(service->connection_.get(), object_path, &player_vtable,
                                                  service.get(), nullptr)) {
        return std::unexpected("cannot serve " + std::string(object_path));
    }
    try {
        // Started last, so `serve` never runs before the path is registered. The raw pointer stays
        // valid because the destructor joins the thread before any member is destroyed.
        service->thread_ = std::thread([raw = service.get()] { raw->serve(); });
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("cannot start the service thread: ") + error.what());
    }
    return service;
}

// The eventfd is non-blocking so neither `wake` nor the drain in `serve` can block; on failure it
// holds -1, which `start` checks.
MprisService::MprisService(bus::Connection connection, std::string identity, Outputs outputs,
                           std::shared_ptr<const MonotonicClock> clock)
    : connection_(std::move(connection)),
      identity_(std::move(identity)),
      outputs_(std::move(outputs)),
      clock_(std::move(clock)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// `stopping_` is set under the mutex because `serve` reads it under the mutex. The wake that
// follows pulls the thread out of `poll` to see the flag.
MprisService::~MprisService() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

// Adds 1 to the eventfd counter, so several wakes before the loop reads collapse into one turn. If
// the counter is full the write fails, but the descriptor is already readable, so the wake still
// lands.
void MprisService::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void MprisService::serve() {
    DBusConnection* connection = connection_.get();
    int bus_fd = -1;
    // When no descriptor is available `bus_fd` stays -1, and only the eventfd is polled.
    dbus_connection_get_unix_fd(connection, &bus_fd);
    for (;;) {
        // Runs handlers for every queued message before the state is compared, so replies and
        // signals leave in the same flush.
        while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        MprisState now;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Copied under the lock; `announce` then builds its signals without holding `mutex_`.
            now = state_;
        }
        announce(now);
        dbus_connection_flush(connection);
        // Flushing reads too: requests it took off the socket would wait for
        // the next byte on it, which may never come.
        if (dbus_connection_get_dispatch_status(connection) == DBUS_DISPATCH_DATA_REMAINS) continue;
        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {bus_fd, POLLIN, 0}};
        // Blocks with no timeout until a wake or bus traffic arrives. An interrupted poll loops
        // again, and any other error ends the thread.
        if (::poll(fds, bus_fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // Reading resets the counter to zero so the next poll can block again.
            [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A connection that is gone leaves the thread waiting only for its stop.
            if (!dbus_connection_read_write(connection, 0)) bus_fd = -1;
        }
    }
}

// `announced_` is the state last published, so each call sends only what differs from it and then
// becomes the new baseline.
void MprisService::announce(const MprisState& now) {
    DBusConnection* connection = connection_.get();
    const PlaybackRecord& was = announced_.playback;
    const PlaybackRecord& is = now.playback;
    const auto changed = [&](std::string_view name) {
        if (name == "PlaybackStatus") return was.status != is.status;
        if (name == "Rate") return was.rate != is.rate;
        // Metadata counts as changed only when the track number differs; edits to the fields under
        // the same track are not announced.
        if (name == "Metadata") return announced_.track != now.track;
        if (name == "Volume") return announced_.volume != now.volume;
        if (name == "CanGoNext") return was.can_next != is.can_next;
        if (name == "CanSeek") return was.has_session != is.has_session || was.duration_known != is.duration_known;
        // Reached by the announced rows not named above, which all depend on `has_session` alone.
        return was.has_session != is.has_session;  // CanGoPrevious, CanPlay, CanPause
    };
    bool any = false;
    // Checks first whether anything changed, so no empty signal is sent when nothing did.
    for (const auto& property : properties) any = any || (property.announced && changed(property.name));
    if (any) {
        bus::Message signal(dbus_message_new_signal(object_path, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged"));
        DBusMessageIter iter;
        dbus_message_iter_init_append(signal.get(), &iter);
        // Only player properties are announced; every root-interface row is marked not announced.
        bus::append_string(iter, player_interface);
        // Borrowed only to reuse `append_value`, so announced values are encoded the same way
        // `Get` encodes them.
        MprisRequests requests{*this, connection};
        bus::append_dict(iter, [&](DBusMessageIter& dict) {
            for (const auto& property : properties) {
                if (!property.announced || !changed(property.name)) continue;
                DBusMessageIter entry;
                dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                bus::append_string(entry, property.name);
                requests.append_value(entry, property, now);
                dbus_message_iter_close_container(&dict, &entry);
            }
        });
        // The invalidated list stays empty because every changed value is sent inline in the dict.
        bus::append_string_array(iter, {});
        dbus_connection_send(connection, signal.get(), nullptr);
    }
    // Any change in the seek count sends `Seeked` with the position extrapolated to now, not the
    // one stored at the seek.
    if (announced_.seeks != now.seeks) {
        bus::Message signal(dbus_message_new_signal(object_path, player_interface, "Seeked"));
        DBusMessageIter iter;
        dbus_message_iter_init_append(signal.get(), &iter);
        append_int64(iter, now.position_at(clock_->now()));
        dbus_connection_send(connection, signal.get(), nullptr);
    }
    // Stored last, so the next call compares against exactly what was just published.
    announced_ = now;
}

}  // namespace slx
