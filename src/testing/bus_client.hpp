/*
 * Opens a private connection to a D-Bus address, sends blocking method calls and waits for
 * signals. Replies and signal bodies go through read_bus_args and read_bus_value, which walk the
 * message iterator recursively into BusValue. Integers of every width become int64_t, string-like
 * types become std::string, variants are unwrapped, dict arrays become string-keyed maps, and
 * other arrays and structs become vectors. listen adds the match rule that lets broadcast signals
 * reach this connection; it has to run before next_signal looks for them.
 */
#pragma once

// A test's own connection to a bus, with a reader that turns any D-Bus
// value into a plain tree the test can compare.

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace slx::test {

struct BusValue {
    std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<BusValue>,
                 std::map<std::string, BusValue>>
        v;

    // The defaulted comparison checks the held alternative and then its value, recursing through
    // vectors and maps, so a whole reply can be checked with one EXPECT_EQ.
    bool operator==(const BusValue&) const = default;
    template <typename T>
    const T& as() const {
        // std::get throws bad_variant_access when the value holds another type.
        return std::get<T>(v);
    }
    const BusValue& operator[](const std::string& key) const {
        // at throws when the key is missing, and std::get throws when the value is not a map.
        return std::get<std::map<std::string, BusValue>>(v).at(key);
    }
};

// The value under the iterator; variants are looked through.
inline BusValue read_bus_value(DBusMessageIter& iter) {
    const int type = dbus_message_iter_get_arg_type(&iter);
    switch (type) {
        case DBUS_TYPE_BOOLEAN: {
            dbus_bool_t b = 0;
            dbus_message_iter_get_basic(&iter, &b);
            return {static_cast<bool>(b)};
        }
        case DBUS_TYPE_BYTE:
        case DBUS_TYPE_INT16:
        case DBUS_TYPE_UINT16:
        case DBUS_TYPE_INT32:
        case DBUS_TYPE_UINT32:
        case DBUS_TYPE_INT64:
        case DBUS_TYPE_UINT64: {
            // DBusBasicValue is a union wide enough for every basic type, so one read serves all
            // integer widths before the switch picks the member.
            DBusBasicValue value{};
            dbus_message_iter_get_basic(&iter, &value);
            switch (type) {
                case DBUS_TYPE_BYTE: return {int64_t{value.byt}};
                case DBUS_TYPE_INT16: return {int64_t{value.i16}};
                case DBUS_TYPE_UINT16: return {int64_t{value.u16}};
                case DBUS_TYPE_INT32: return {int64_t{value.i32}};
                case DBUS_TYPE_UINT32: return {int64_t{value.u32}};
                case DBUS_TYPE_INT64: return {int64_t{value.i64}};
                // Only UINT64 reaches this case; it is cast to int64_t.
                default: return {static_cast<int64_t>(value.u64)};
            }
        }
        case DBUS_TYPE_DOUBLE: {
            double d = 0;
            dbus_message_iter_get_basic(&iter, &d);
            return {d};
        }
        case DBUS_TYPE_STRING:
        case DBUS_TYPE_OBJECT_PATH:
        case DBUS_TYPE_SIGNATURE: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(&iter, &s);
            // Object paths and signatures come back as plain strings, which a test cannot tell
            // apart from STRING.
            return {std::string(s)};
        }
        case DBUS_TYPE_VARIANT: {
            DBusMessageIter inner;
            dbus_message_iter_recurse(&iter, &inner);
            return read_bus_value(inner);
        }
        case DBUS_TYPE_ARRAY:
        case DBUS_TYPE_STRUCT: {
            DBusMessageIter inner;
            dbus_message_iter_recurse(&iter, &inner);
            // An array whose elements are dict entries is a dictionary; every other array and each
            // struct becomes a list.
            if (type == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(&iter) == DBUS_TYPE_DICT_ENTRY) {
                std::map<std::string, BusValue> dict;
                for (; dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&inner)) {
                    DBusMessageIter entry;
                    dbus_message_iter_recurse(&inner, &entry);
                    const BusValue key = read_bus_value(entry);
                    dbus_message_iter_next(&entry);
                    // Keys must read as strings, since any other key type makes std::get throw; a
                    // repeated key keeps its last value.
                    dict[std::get<std::string>(key.v)] = read_bus_value(entry);
                }
                return {dict};
            }
            std::vector<BusValue> items;
            for (; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID; dbus_message_iter_next(&inner)) {
                items.push_back(read_bus_value(inner));
            }
            return {items};
        }
        // Types not handled above, such as unix file descriptors, give an empty value
        // (std::monostate).
        default: return {};
    }
}

// Every argument of a message.
inline std::vector<BusValue> read_bus_args(DBusMessage* message) {
    std::vector<BusValue> args;
    DBusMessageIter iter;
    // A message without arguments gives an empty list; init already points at the first argument,
    // hence the do-while.
    if (!dbus_message_iter_init(message, &iter)) return args;
    do args.push_back(read_bus_value(iter));
    while (dbus_message_iter_next(&iter));
    return args;
}

class BusClient {
public:
    struct Reply {
        // The error's name, empty for a method return.
        std::string error;
        std::vector<BusValue> args;
    };

    explicit BusClient(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        // On failure connection_ stays null, and the error is freed without being reported.
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ != nullptr) {
            // Without this, losing the bus could end the test process.
            dbus_connection_set_exit_on_disconnect(connection_, FALSE);
            // Registering sends Hello and gives the connection its unique name; a message bus
            // accepts no other calls before it.
            dbus_bus_register(connection_, &error);
        }
        dbus_error_free(&error);
    }
    ~BusClient() {
        if (connection_ == nullptr) return;
        // A private connection must be closed before its last reference is dropped.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    // Copies are deleted because the destructor closes the one connection this object owns.
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    DBusConnection* connection() const { return connection_; }

    // Calls a method; `append` adds the arguments.
    Reply call(const std::string& destination, const std::string& path, const char* interface,
               const std::string& member, const std::function<void(DBusMessageIter&)>& append = {}) {
        DBusMessage* message =
            dbus_message_new_method_call(destination.c_str(), path.c_str(), interface, member.c_str());
        DBusMessageIter iter;
        dbus_message_iter_init_append(message, &iter);
        if (append) append(iter);
        DBusPendingCall* pending = nullptr;
        dbus_connection_send_with_reply(connection_, message, &pending, 5000);
        dbus_message_unref(message);
        // Blocks this thread until the reply arrives or the 5000 ms timeout passes.
        dbus_pending_call_block(pending);
        DBusMessage* answer = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        Reply reply;
        // An error reply records its name, and its arguments, usually a message text, are still
        // read into args.
        if (dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_ERROR) reply.error = dbus_message_get_error_name(answer);
        reply.args = read_bus_args(answer);
        dbus_message_unref(answer);
        return reply;
    }

    // Listens for signals that match `rule`. Waits until the bus has the rule,
    // so no signal sent after this returns is missed.
    void listen(const std::string& rule) {
        DBusError error;
        dbus_error_init(&error);
        dbus_bus_add_match(connection_, rule.c_str(), &error);
        // An error adding the rule is freed and not reported, so a bad rule shows only as signals
        // that never come.
        dbus_error_free(&error);
    }

    // The next signal named `member` that arrives within `timeout`, skipping others.
    std::optional<std::vector<BusValue>> next_signal(const std::string& member, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            // Queued messages are drained first; each one that is not the wanted signal, method
            // replies included, is discarded for good.
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                const bool wanted = dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL &&
                                    member == dbus_message_get_member(message);
                std::optional<std::vector<BusValue>> args;
                if (wanted) args = read_bus_args(message);
                dbus_message_unref(message);
                if (wanted) return args;
            }
            // Then waits up to 50 ms for more bytes, so the deadline is checked about every 50 ms;
            // a zero timeout returns at once without looking at the queue.
            dbus_connection_read_write(connection_, 50);
        }
        return std::nullopt;
    }

private:
    DBusConnection* connection_ = nullptr;
};

}  // namespace slx::test
