/*
 * Runs the dialog flows against a fake portal on a private bus, with a fake zenity first on PATH.
 * FakePortal claims the portal's bus name and answers Get with a scripted version. It answers
 * every other call with a request handle followed by a Response carrying a scripted code and URIs.
 * It also records the last call so tests can check the method and its options. Each test builds
 * its FakePortal before running a dialog and lets it die afterwards, so the next portal can take
 * over the name. The fixture's zenity echo shows when a dialog has fallen back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "host/dialog.hpp"
#include "testing/bus_client.hpp"
#include "testing/dialog_results.hpp"
#include "testing/fake_programs.hpp"
#include "testing/private_bus.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;
using test::BusValue;

// A desktop portal that answers every chooser call at once with a scripted Response.
class FakePortal {
public:
    FakePortal(const std::string& address, uint32_t version, uint32_t response, std::vector<std::string> uris)
        : client_(address), version_(version), response_(response), uris_(std::move(uris)) {
        // The previous test's portal gives the name back once the bus has
        // seen its connection close.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // DO_NOT_QUEUE makes each attempt either win the name or fail at once. Polling every 10 ms
        // for up to 5 s waits out the previous portal's release; after the deadline the
        // constructor goes on without the name.
        while (dbus_bus_request_name(client_.connection(), "org.freedesktop.portal.Desktop",
                                     DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        dbus_connection_add_filter(client_.connection(), on_message, this, nullptr);
        // The 20 ms read timeout bounds how long the destructor's join waits after stop_ is set.
        thread_ = std::thread([this] {
            while (!stop_) dbus_connection_read_write_dispatch(client_.connection(), 20);
        });
    }
    ~FakePortal() {
        stop_ = true;
        thread_.join();
    }

    // The method last called and its arguments.
    std::pair<std::string, std::vector<BusValue>> last_call() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    static DBusHandlerResult on_message(DBusConnection* connection, DBusMessage* message, void* user) {
        auto& portal = *static_cast<FakePortal*>(user);
        // Signals and replies pass to any other filters untouched.
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const std::string member = dbus_message_get_member(message);
        DBusMessage* reply = dbus_message_new_method_return(message);
        DBusMessageIter out;
        dbus_message_iter_init_append(reply, &out);
        // Any Get is answered with the version, whatever property was asked for.
        if (member == "Get") {
            DBusMessageIter variant;
            dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "u", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &portal.version_);
            dbus_message_iter_close_container(&out, &variant);
            dbus_connection_send(connection, reply, nullptr);
            dbus_message_unref(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        auto args = test::read_bus_args(message);
        {
            std::lock_guard lock(portal.mutex_);
            // Stored under the mutex because this runs on the portal thread while last_call reads
            // from the test thread.
            portal.last_ = {member, args};
        }
        // Adding 1 drops the leading ':' of the unique name. Together with the '.'-to-'_' loop
        // this mirrors request_path, so the handle equals the client's predicted path.
        std::string sender = dbus_message_get_sender(message) + 1;
        for (char& c : sender) {
            if (c == '.') c = '_';
        }
        const std::string handle =
            "/org/freedesktop/portal/desktop/request/" + sender + "/" + args.at(2)["handle_token"].as<std::string>();
        const char* handle_text = handle.c_str();
        dbus_message_iter_append_basic(&out, DBUS_TYPE_OBJECT_PATH, &handle_text);
        // The reply goes out before the signal on the same connection, so the client receives the
        // handle first and the Response second.
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);

        DBusMessage* signal = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
        DBusMessageIter iter, results, entry, variant, list;
        dbus_message_iter_init_append(signal, &iter);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &portal.response_);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &results);
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        // The results are {"uris": variant of as}, the one entry read_response looks for.
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
        for (const auto& uri : portal.uris_) {
            const char* text = uri.c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
        }
        dbus_message_iter_close_container(&variant, &list);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
        dbus_message_iter_close_container(&iter, &results);
        dbus_connection_send(connection, signal, nullptr);
        dbus_message_unref(signal);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    test::BusClient client_;
    uint32_t version_;
    uint32_t response_;
    std::vector<std::string> uris_;
    std::mutex mutex_;
    std::pair<std::string, std::vector<BusValue>> last_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PortalDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests need a dbus-daemon; without one the shared bus has no address.
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is needed";
        // The fake zenity prints one path and counts its runs. The tests use this to show a
        // fallback took place, or that none did.
        test::write_fake_program(programs_.path(), "zenity", "echo /from/zenity");
    }
    std::vector<DialogResult> finish() { return test::finish_dialog(record_); }
    size_t zenity_runs() const { return test::fake_program_runs(programs_.path(), "zenity").size(); }

    // The declaration order matters: bus_ and programs_ must be initialized before the ScopedEnv
    // members that read their paths.
    const test::PrivateBus& bus_ = test::shared_private_bus();
    test::TempFolder programs_;
    test::TempFolder files_;
    test::ScopedEnv path_{"PATH", programs_.path().c_str()};
    test::ScopedEnv address_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    DialogRecord record_;
};

using test::just;

TEST_F(PortalDialogs, OpenFileAnswersDecodedPaths) {
    // Of these six URIs, three survive: the %20 and %FF escapes decode, while https, the escaped
    // NUL and the remote host are dropped.
    FakePortal portal(bus_.address(), 4, 0,
                      {"file:///m/a%20b.mp3", "file:///m/c.mp3", "https://example.org/x.mp3", "file:///m/x%00y.mp3",
                       "file://localhost/m/d%FF.mp3", "file://server/m/e.mp3"});
    record_.open_media(true);
    EXPECT_EQ(finish(), just(dialog::Files{{"/m/a b.mp3", "/m/c.mp3", "/m/d\xff.mp3"}, true}));
    const auto [method, args] = portal.last_call();
    EXPECT_EQ(method, "OpenFile");
    EXPECT_EQ(args.at(1).as<std::string>(), "Add to the queue");
    EXPECT_TRUE(args.at(2)["multiple"].as<bool>());
    const auto& filters = args.at(2)["filters"].as<std::vector<BusValue>>();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].as<std::vector<BusValue>>().at(0).as<std::string>(), "Media, subtitles and playlists");
    const auto& all_files = filters[1].as<std::vector<BusValue>>();
    // The second filter's pattern list is exactly one (0, "*") pair: an all-files glob with no
    // "*." prefix.
    EXPECT_EQ(all_files.at(1),
              (BusValue{std::vector<BusValue>{{std::vector<BusValue>{{int64_t{0}}, {std::string("*")}}}}}));
    EXPECT_EQ(zenity_runs(), 0u);
}

TEST_F(PortalDialogs, CancelSendsNothing) {
    for (const uint32_t response : {1u, 2u}) {
        // A new portal on each pass. Its constructor waits until the previous pass's portal has
        // released the name.
        FakePortal portal(bus_.address(), 4, response, {"file:///m/a.mp3"});
        record_.open_media(false);
        EXPECT_TRUE(finish().empty()) << response;
    }
    // A cancel ends the dialog and does not fall back to zenity.
    EXPECT_EQ(zenity_runs(), 0u);
}

TEST_F(PortalDialogs, SaveFileWritesWhereThePortalSays) {
    const std::string target = files_.path() + "/my list.m3u8";
    // The portal answers with the percent-encoded form of target, so the file is written only if
    // the decoding gives back the space.
    FakePortal portal(bus_.address(), 4, 0, {"file://" + files_.path() + "/my%20list.m3u8"});
    record_.save_playlist("my list.m3u8", [](std::string_view) { return std::string("#EXTM3U\n"); });
    EXPECT_EQ(finish(), just(dialog::Message{"Saved my list.m3u8"}));
    const auto [method, args] = portal.last_call();
    EXPECT_EQ(method, "SaveFile");
    EXPECT_EQ(args.at(2)["current_name"].as<std::string>(), "my list.m3u8");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "#EXTM3U\n");
}

TEST_F(PortalDialogs, FoldersNeedVersionThree) {
    {
        // Version 2 can't pick folders, so the chooser reports unavailable and the zenity path is
        // used.
        FakePortal portal(bus_.address(), 2, 0, {"file:///music"});
        record_.add_folder();
        EXPECT_EQ(finish(), just(dialog::Folder{"/from/zenity"}));
    }
    FakePortal portal(bus_.address(), 3, 0, {"file:///music"});
    record_.add_folder();
    EXPECT_EQ(finish(), just(dialog::Folder{"/music"}));
    // The directory flag appears in the options only for folder requests.
    EXPECT_TRUE(portal.last_call().second.at(2)["directory"].as<bool>());
}

TEST_F(PortalDialogs, AbsentPortalFallsThroughToZenity) {
    // No FakePortal owns the name here, so the Get call fails, the portal is unavailable, and
    // zenity runs exactly once.
    record_.import_playlists();
    EXPECT_EQ(finish(), just(dialog::Files{{"/from/zenity"}, true}));
    EXPECT_EQ(zenity_runs(), 1u);
}

}  // namespace
}  // namespace slx
