#pragma once

// Private connections to the D-Bus session bus, and the few value writers
// and readers that the media controls and the portal chooser share.

#include <dbus/dbus.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_ref.hpp"

namespace slx::dbus_session {

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const;
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The session bus's address: DBUS_SESSION_BUS_ADDRESS when it is set, UTF-8
// and not empty, else the "bus" socket in XDG_RUNTIME_DIR when it exists.
std::optional<std::string> address();

// A private connection of our own, registered on the bus, every step within
// `timeout_ms`; an error text when that fails.
std::expected<Connection, std::string> open(int timeout_ms);

// Sends `call` and waits at most `timeout_ms` for its reply; an error text
// for an error reply or a time-out.
std::expected<Message, std::string> call(DBusConnection* connection, DBusMessage* call, int timeout_ms);

// Writers. Texts that are not UTF-8 go out with U+FFFD, since the bus refuses them.
void append_string(DBusMessageIter& iter, std::string_view text);
void append_bool(DBusMessageIter& iter, bool value);
void append_string_array(DBusMessageIter& iter, const std::vector<std::string>& texts);
// A variant of `signature` whose value `write` appends.
void append_variant(DBusMessageIter& iter, const char* signature, par::FunctionRef<void(DBusMessageIter&)> write);
// One {sv} entry of a dictionary.
void append_entry(DBusMessageIter& dict, std::string_view key, const char* signature,
                  par::FunctionRef<void(DBusMessageIter&)> write);
// An a{sv} whose entries `write` appends.
void append_dict(DBusMessageIter& iter, par::FunctionRef<void(DBusMessageIter&)> write);

// Readers: the value under the iterator when it has that type.
std::optional<std::string> read_string(DBusMessageIter& iter);
// Steps into a variant; none when the iterator is not at one.
std::optional<DBusMessageIter> enter_variant(DBusMessageIter& iter);

}  // namespace slx::dbus_session
