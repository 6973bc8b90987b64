// The desktop portal's file chooser: one private bus connection per dialog,
// a call to OpenFile or SaveFile, and the Response signal on the request's
// object path with the picked "file://" URIs.

#include <random>
#include <string>
#include <vector>

#include "core/hex.hpp"
#include "host/dbus_session.hpp"
#include "host/file_chooser.hpp"

namespace slx {
namespace {

namespace bus = dbus_session;

constexpr const char* portal_service = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* chooser_interface = "org.freedesktop.portal.FileChooser";
constexpr int setup_timeout_ms = 5000;

// The local path of a "file://" URI as bytes; none for another scheme, a
// remote host or an escaped NUL.
std::optional<std::string> file_uri_path(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    // "%00" is refused before decoding, so no returned path can hold a NUL byte. Invalid escapes
    // such as "%FF" still decode to the raw byte.
    if (!rest.starts_with('/') || rest.find("%00") != std::string_view::npos) return std::nullopt;
    return percent_decode(rest);
}

// The portal's FileChooser version; none when no portal answers.
std::optional<uint32_t> chooser_version(DBusConnection* connection) {
    // Properties.Get(interface, "version") answers with one variant. The 5-second timeout keeps a
    // missing or hung portal from stalling the dialog.
    bus::Message get(dbus_message_new_method_call(portal_service, portal_path, DBUS_INTERFACE_PROPERTIES, "Get"));
    DBusMessageIter args;
    dbus_message_iter_init_append(get.get(), &args);
    bus::append_string(args, chooser_interface);
    bus::append_string(args, "version");
    auto reply = bus::call(connection, get.get(), setup_timeout_ms);
    if (!reply) return std::nullopt;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply->get(), &iter)) return std::nullopt;
    auto value = bus::enter_variant(iter);
    // Any reply that is not a uint32 variant counts as no portal.
    if (!value || dbus_message_iter_get_arg_type(&*value) != DBUS_TYPE_UINT32) return std::nullopt;
    uint32_t version = 0;
    dbus_message_iter_get_basic(&*value, &version);
    return version;
}

// The object path the portal will give the request made with `token`.
std::string request_path(DBusConnection* connection, const std::string& token) {
    // The unique name such as ":1.42" becomes "1_42". The path then ends "/request/1_42/<token>",
    // the path on which the portal's Response is watched for.
    std::string sender = dbus_bus_get_unique_name(connection);
    if (sender.starts_with(':')) sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

bool listen_for_response(DBusConnection* connection, const std::string& path) {
    const std::string rule =
        "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
    DBusError error;
    dbus_error_init(&error);
    // The match is added before the call, so a Response sent right after the reply is already
    // routed to this connection and can't be missed.
    dbus_bus_add_match(connection, rule.c_str(), &error);
    const bool added = !dbus_error_is_set(&error);
    dbus_error_free(&error);
    return added;
}

void append_filters(DBusMessageIter& options, const std::vector<FileFilter>& filters) {
    if (filters.empty()) return;
    // The filters go in as signature a(sa(us)): one struct per filter holding its name and a list
    // of (kind, pattern) pairs. With no filters the key is left out entirely.
    bus::append_entry(options, "filters", "a(sa(us))", [&](DBusMessageIter& value) {
        DBusMessageIter list;
        dbus_message_iter_open_container(&value, DBUS_TYPE_ARRAY, "(sa(us))", &list);
        for (const auto& filter : filters) {
            DBusMessageIter entry, patterns;
            dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &entry);
            bus::append_string(entry, filter.name);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "(us)", &patterns);
            for (const auto& extension : filter.extensions) {
                DBusMessageIter pattern;
                dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
                // Kind 0 marks the pattern as a glob. "mp3" becomes "*.mp3", while "*" stays as it
                // is so it matches every file.
                const uint32_t glob = 0;
                dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &glob);
                bus::append_string(pattern, extension == "*" ? "*" : "*." + extension);
                dbus_message_iter_close_container(&patterns, &pattern);
            }
            dbus_message_iter_close_container(&entry, &patterns);
            dbus_message_iter_close_container(&list, &entry);
        }
        dbus_message_iter_close_container(&value, &list);
    });
}

bus::Message chooser_call(const ChooseRequest& request, const std::string& token) {
    const bool save = request.kind == ChooseRequest::Kind::Save;
    bus::Message message(
        dbus_message_new_method_call(portal_service, portal_path, chooser_interface, save ? "SaveFile" : "OpenFile"));
    DBusMessageIter args;
    dbus_message_iter_init_append(message.get(), &args);
    // The empty first argument is the parent window. The second is the dialog title, and the third
    // is the a{sv} options dictionary.
    bus::append_string(args, "");
    bus::append_string(args, request.title);
    bus::append_dict(args, [&](DBusMessageIter& options) {
        const auto text = [&](std::string_view key, const std::string& value) {
            bus::append_entry(options, key, "s", [&](DBusMessageIter& v) { bus::append_string(v, value); });
        };
        const auto flag = [&](std::string_view key) {
            bus::append_entry(options, key, "b", [&](DBusMessageIter& v) { bus::append_bool(v, true); });
        };
        // This token is the same one that request_path put into the expected object path. The two
        // must match, or the Response arrives on an unwatched path.
        text("handle_token", token);
        if (save) text("current_name", request.default_name);
        // OneFile sets neither flag, so the portal's single-file open is used.
        if (request.kind == ChooseRequest::Kind::Files) flag("multiple");
        if (request.kind == ChooseRequest::Kind::Folder) flag("directory");
        append_filters(options, request.filters);
    });
    return message;
}

// The paths of a Response signal's results.
ChooserAnswer read_response(DBusMessage* signal) {
    DBusMessageIter iter;
    if (!dbus_message_iter_init(signal, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32) {
        return ChooserAnswer::cancelled();
    }
    // The response starts at a non-zero value. That way, a value that is never filled in can't
    // read as success.
    uint32_t response = 1;
    dbus_message_iter_get_basic(&iter, &response);
    // Only response 0 yields paths. Any other code, or a missing results dictionary, is a cancel;
    // the tests send 1 and 2.
    if (response != 0 || !dbus_message_iter_next(&iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) {
        return ChooserAnswer::cancelled();
    }
    std::vector<std::string> paths;
    DBusMessageIter results;
    for (dbus_message_iter_recurse(&iter, &results); dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&results)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&results, &entry);
        // Every key other than "uris" is skipped. So are entries with no value after the key.
        if (bus::read_string(entry) != "uris" || !dbus_message_iter_next(&entry)) continue;
        auto value = bus::enter_variant(entry);
        if (!value || dbus_message_iter_get_arg_type(&*value) != DBUS_TYPE_ARRAY) continue;
        DBusMessageIter uris;
        // read_string ends the loop at the first element that is not a string, which includes the
        // end of the array.
        for (dbus_message_iter_recurse(&*value, &uris); auto uri = bus::read_string(uris);
             dbus_message_iter_next(&uris)) {
            // URIs that are not local files are dropped quietly. The rest of the list is still
            // used.
            if (auto path = file_uri_path(*uri)) paths.push_back(std::move(*path));
        }
    }
    return ChooserAnswer::picked(std::move(paths));
}

// Waits for the Response on `path`; a lost connection counts as a cancel.
ChooserAnswer wait_for_response(DBusConnection* connection, const std::string& path) {
    for (;;) {
        // Messages read while earlier calls waited for their replies sit in the incoming queue, so
        // the queue is drained before blocking. Every message other than this path's Response is
        // thrown away.
        while (bus::Message message{dbus_connection_pop_message(connection)}) {
            if (dbus_message_is_signal(message.get(), "org.freedesktop.portal.Request", "Response") &&
                dbus_message_has_path(message.get(), path.c_str())) {
                return read_response(message.get());
            }
        }
        // A timeout of -1 blocks until traffic arrives. False means the connection was lost.
        if (!dbus_connection_read_write(connection, -1)) return ChooserAnswer::cancelled();
    }
}

class PortalChooser final : public FileChooser {
public:
    ChooserAnswer choose(const ChooseRequest& request) const override {
        // Each dialog gets its own connection. Because of that, its match rules and queued
        // messages never mix with another dialog's.
        auto connection = bus::open(setup_timeout_ms);
        // Unavailable, unlike cancelled, lets the caller try another chooser; the tests fall
        // through to zenity.
        if (!connection) return ChooserAnswer::unavailable();
        const auto version = chooser_version(connection->get());
        // Folders are picked from version 3 on.
        if (!version || (request.kind == ChooseRequest::Kind::Folder && *version < 3)) {
            return ChooserAnswer::unavailable();
        }
        // One generator per thread, seeded once. An example token is "slx" followed by a 64-bit
        // decimal number.
        thread_local std::mt19937_64 random{std::random_device{}()};
        const std::string token = "slx" + std::to_string(random());
        std::string path = request_path(connection->get(), token);
        if (!listen_for_response(connection->get(), path)) return ChooserAnswer::unavailable();
        bus::Message call = chooser_call(request, token);
        // The default timeout applies only to the call's reply. The user's choice comes later,
        // through the signal.
        auto reply = bus::call(connection->get(), call.get(), DBUS_TIMEOUT_USE_DEFAULT);
        if (!reply) return ChooserAnswer::unavailable();
        // Older portals put the request elsewhere and say where.
        DBusMessageIter iter;
        // The reply's first argument is the request handle. When it matches the predicted path,
        // the match added earlier already covers it.
        if (dbus_message_iter_init(reply->get(), &iter)) {
            if (auto handle = bus::read_string(iter); handle && *handle != path) {
                path = *handle;
                // The call has already been made at this point, so a failure here counts as a
                // cancel rather than unavailable.
                if (!listen_for_response(connection->get(), path)) return ChooserAnswer::cancelled();
            }
        }
        return wait_for_response(connection->get(), path);
    }
};

}  // namespace

// Each call builds a new chooser that holds no state of its own.
std::unique_ptr<FileChooser> portal_chooser() { return std::make_unique<PortalChooser>(); }

}  // namespace slx
