/*
 * Finds the session bus address, opens a private libdbus connection and registers it by sending
 * the bus's Hello call itself, then offers blocking calls and writers and readers for message
 * arguments. open relies on address to find the bus and on call to send the greeting, so the
 * greeting keeps the caller's time limit. Connection and Message free what they hold on every
 * early return. The append helpers nest containers by opening one, letting a loop or callback fill
 * it and closing it on the same outer iterator, which keeps libdbus's open and close calls paired.
 */
#include "host/dbus_session.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "core/utf8.hpp"

namespace slx::dbus_session {
namespace {

// Holds a DBusError and frees it.
struct Error {
    DBusError error;
    Error() { dbus_error_init(&error); }
    ~Error() { dbus_error_free(&error); }
    // Falls back to a fixed text when no message was set on the error.
    std::string text() const { return error.message != nullptr ? error.message : "unknown D-Bus error"; }
};

}  // namespace

// Closing comes before the unref, since libdbus wants its owner to close a private connection
// before the last reference goes.
void ConnectionCloser::operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

std::optional<std::string> address() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty or non-UTF-8 variable is passed over, so the socket below is tried instead.
    if (given != nullptr && *given != '\0' && utf8::is_valid(given)) return given;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || !utf8::is_valid(runtime)) return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    // Checks only that something exists at the path, so a missing socket gives none instead of an
    // address that fails later.
    if (::stat(socket.c_str(), &st) != 0) return std::nullopt;
    // Escapes characters that the address syntax reserves; the copy is freed as soon as it is
    // copied into out.
    char* escaped = dbus_address_escape_value(socket.c_str());
    if (escaped == nullptr) return std::nullopt;
    std::string out = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return out;
}

std::expected<Connection, std::string> open(int timeout_ms) {
    const auto where = address();
    if (!where) return std::unexpected("no D-Bus session bus");
    Error error;
    // A private connection is not registered on the bus by libdbus, hence the Hello below.
    Connection connection(dbus_connection_open_private(where->c_str(), &error.error));
    if (!connection) return std::unexpected(error.text());
    // Otherwise libdbus would end the process when the bus drops the connection.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    // The bus's greeting, sent by hand so that it has our time limit.
    Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    if (!hello) return std::unexpected("out of memory");
    auto reply = call(connection.get(), hello.get(), timeout_ms);
    if (!reply) return std::unexpected(reply.error());
    const char* name = nullptr;
    // The reply's one string is the unique name the bus gave; name points into the reply, which
    // outlives its use here.
    if (!dbus_message_get_args(reply->get(), &error.error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ||
        !dbus_bus_set_unique_name(connection.get(), name)) {
        return std::unexpected("the bus did not greet us");
    }
    return connection;
}

std::expected<Message, std::string> call(DBusConnection* connection, DBusMessage* message, int timeout_ms) {
    Error error;
    // Blocks up to timeout_ms; an error reply or a time-out comes back as null with the error
    // filled.
    Message reply(dbus_connection_send_with_reply_and_block(connection, message, timeout_ms, &error.error));
    if (!reply) return std::unexpected(error.text());
    return reply;
}

void append_string(DBusMessageIter& iter, std::string_view text) {
    const std::string valid = utf8::decode_lossy(text);
    // The bus takes no NUL inside a text.
    const std::string cut = valid.substr(0, valid.find('\0'));
    // libdbus takes the address of a char pointer for strings, not the text itself.
    const char* value = cut.c_str();
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &value);
}

void append_bool(DBusMessageIter& iter, bool value) {
    // dbus_bool_t is wider than bool, so a bool's address cannot be handed over.
    const dbus_bool_t flag = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &flag);
}

void append_string_array(DBusMessageIter& iter, const std::vector<std::string>& texts) {
    DBusMessageIter array;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &array);
    for (const auto& text : texts) append_string(array, text);
    dbus_message_iter_close_container(&iter, &array);
}

void append_variant(DBusMessageIter& iter, const char* signature, par::FunctionRef<void(DBusMessageIter&)> write) {
    DBusMessageIter variant;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, signature, &variant);
    write(variant);
    dbus_message_iter_close_container(&iter, &variant);
}

void append_entry(DBusMessageIter& dict, std::string_view key, const char* signature,
                  par::FunctionRef<void(DBusMessageIter&)> write) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    append_string(entry, key);
    append_variant(entry, signature, write);
    dbus_message_iter_close_container(&dict, &entry);
}

void append_dict(DBusMessageIter& iter, par::FunctionRef<void(DBusMessageIter&)> write) {
    DBusMessageIter dict;
    // write must add only dict entries, for instance through append_entry, to match the "{sv}"
    // element signature.
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    write(dict);
    dbus_message_iter_close_container(&iter, &dict);
}

std::optional<std::string> read_string(DBusMessageIter& iter) {
    const int type = dbus_message_iter_get_arg_type(&iter);
    // Object paths are read as text too.
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    const char* value = nullptr;
    dbus_message_iter_get_basic(&iter, &value);
    return std::string(value);
}

std::optional<DBusMessageIter> enter_variant(DBusMessageIter& iter) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    // inner starts at the variant's value; iter itself does not move.
    dbus_message_iter_recurse(&iter, &inner);
    return inner;
}

}  // namespace slx::dbus_session
