/*
 * Tests the media controls at three levels: the pure helpers (bus detection, bus names, cover
 * names and URLs), a fake host, and the real MPRIS service on a private bus. The Mpris fixture
 * starts the host with a manual clock and a cover folder whose path needs percent-encoding. It
 * talks to the host through a bus client that makes method calls, reads properties and waits for
 * signals. Each test drives the host, then checks what a desktop client sees on the bus and which
 * events the host hands back. TearDown checks that the well-known name is released, because every
 * test registers the same one.
 */
#include "host/media_controls.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "testing/bus_client.hpp"
#include "testing/fake_media_controls.hpp"
#include "testing/manual_clock.hpp"
#include "testing/private_bus.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;
using test::BusValue;

// The MPRIS interface names, the object path, and the well-known name the fixture's host
// registers, which is the MPRIS prefix plus the application id.
constexpr const char* player = "org.mpris.MediaPlayer2.Player";
constexpr const char* root = "org.mpris.MediaPlayer2";
const std::string path = "/org/mpris/MediaPlayer2";
const std::string name = "org.mpris.MediaPlayer2.org.solvane.Solvane";

// A bus counts as available when DBUS_SESSION_BUS_ADDRESS is set and non-empty, even if its socket
// file does not exist. Otherwise it needs a "bus" file in XDG_RUNTIME_DIR. An address with a byte
// that is not UTF-8, and no bus file in the runtime folder, reads as unavailable.
TEST(MediaControls, BusAvailable) {
    test::TempFolder with_bus, without_bus;
    // An empty file named "bus" is enough for the runtime-folder case.
    std::ofstream(with_bus.path() + "/bus") << "";
    const struct {
        const char* address;
        std::string runtime;
        bool available;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "", true},
        {"", with_bus.path(), true},
        {nullptr, with_bus.path(), true},
        {nullptr, without_bus.path(), false},
        {"", "", false},
        {"unix:path=/x\xff", without_bus.path(), false},
    };
    for (const auto& c : cases) {
        test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        // An empty runtime string means the variable is unset for that case.
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
        EXPECT_EQ(media_controls::bus_available(), c.available)
            << (c.address ? c.address : "(unset)") << " " << c.runtime;
        // Where no bus is found, start must fail with exactly this message.
        if (!c.available) {
            const auto started = media_controls::start("Solvane", "org.solvane.Solvane", with_bus.path());
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error(), "no D-Bus session bus");
        }
    }
}

TEST(MediaControls, BusNameOfASecondInstance) {
    // The suffix carries the given pid, so two running players own distinct names.
    EXPECT_EQ(media_controls::bus_name(false, 4242), "org.solvane.Solvane");
    EXPECT_EQ(media_controls::bus_name(true, 4242), "org.solvane.Solvane.instance4242");
}

TEST(MediaControls, CoverNamesAndUrls) {
    // 5000 bytes of value 1, well under the hashed prefix, so every byte counts towards the name.
    CoverPicture png{"image/png", std::vector<uint8_t>(5000, 1)};
    CoverPicture jpeg{"image/jpeg", png.data};
    // The name is checked by its shape: "cover-", 16 characters, then ".png".
    EXPECT_EQ(media_controls::cover_file_name(png),
              "cover-" + media_controls::cover_file_name(png).substr(6, 16) + ".png");
    EXPECT_TRUE(media_controls::cover_file_name(jpeg).ends_with(".jpg"));
    // An empty picture with an empty MIME type still gets a fixed name with the ".jpg" ending.
    EXPECT_EQ(media_controls::cover_file_name({"", {}}), "cover-cbf29ce484222325.jpg");
    // Pictures that share their first 4 KiB still get names of their own.
    CoverPicture other = png;
    // Changing only the last of the 5000 bytes must change the name.
    other.data.back() = 2;
    EXPECT_NE(media_controls::cover_file_name(png), media_controls::cover_file_name(other));

    // Space, '#' and '%' become %20, %23 and %25, while '/' is kept.
    EXPECT_EQ(media_controls::cover_url("/home/u/a b#c/100%/x.png"), "file:///home/u/a%20b%23c/100%25/x.png");
    // Non-ASCII bytes, and bytes that are not UTF-8, are encoded one by one in uppercase hex.
    EXPECT_EQ(media_controls::cover_url("/m/caf\xc3\xa9/\xff.jpg"), "file:///m/caf%C3%A9/%FF.jpg");
    // A relative path gets three slashes; '-', '_', '~' and '.' stay as they are.
    EXPECT_EQ(media_controls::cover_url("cache/x-y_z~.png"), "file:///cache/x-y_z~.png");
}

// The fake records what was published, hands back its queued events in order, and then returns
// nothing.
TEST(MediaControls, FakeRecordsAndAnswersInOrder) {
    test::FakeMediaControls fake;
    MediaControlsHost& host = fake;
    media_controls::publish(host, {true, 5, "t", "a", "b", std::nullopt});
    fake.events = {{MediaKeyEvent::Next, 0, 0}, {MediaKeyEvent::SeekBy, 0, -3}};
    EXPECT_EQ(fake.published.size(), 1u);
    EXPECT_EQ(fake.published[0].title, "t");
    EXPECT_EQ(media_controls::poll(host), (MediaKeyEvent{MediaKeyEvent::Next, 0, 0}));
    EXPECT_EQ(media_controls::poll(host), (MediaKeyEvent{MediaKeyEvent::SeekBy, 0, -3}));
    EXPECT_EQ(media_controls::poll(host), std::nullopt);
}

// The service on a bus of the test's own, and a client that talks to it.
class Mpris : public ::testing::Test {
protected:
    // The shared private bus needs a dbus-daemon, and the fixture stops here without one. The
    // manual clock moves only when a test advances it, so positions can be checked exactly.
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is needed";
        client_ = std::make_unique<test::BusClient>(bus_.address());
        clock_ = std::make_shared<test::ManualClock>();
        auto started = media_controls::start("Solvane", "org.solvane.Solvane", cover_folder(), clock_);
        ASSERT_TRUE(started) << started.error();
        host_ = std::move(*started);
    }
    // The host goes first, so its connection closes and the name can be released.
    void TearDown() override {
        host_.reset();
        // The next test asks for the same name.
        if (client_) {
            EXPECT_TRUE(name_released(name));
        }
        client_.reset();
    }

    // A path with a space and a '#' under folders that do not exist yet, so covers test both
    // folder creation and URL encoding.
    std::string cover_folder() const { return folder_.path() + "/a b#c/cache"; }

    // Asks the bus daemon itself whether any connection owns the name.
    bool name_owned(const std::string& bus_name) {
        const auto reply = client_->call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
                                         [&](DBusMessageIter& iter) { append(iter, bus_name); });
        return reply.args.at(0).as<bool>();
    }
    // A closed connection gives its names back once the bus has seen it
    // close, which may come after a call of ours.
    bool name_released(const std::string& bus_name) {
        // Polls every 10 ms for up to five seconds.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (name_owned(bus_name)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    static void append(DBusMessageIter& iter, const std::string& text) {
        const char* value = text.c_str();
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &value);
    }
    test::BusClient::Reply call(const char* interface, const std::string& member,
                                const std::function<void(DBusMessageIter&)>& args = {}) {
        return client_->call(name, path, interface, member, args);
    }
    // Reads one property through org.freedesktop.DBus.Properties.Get. An error reply fails the
    // test and yields an empty value.
    BusValue get(const char* interface, const std::string& property) {
        const auto reply = call(DBUS_INTERFACE_PROPERTIES, "Get", [&](DBusMessageIter& iter) {
            append(iter, interface);
            append(iter, property);
        });
        EXPECT_EQ(reply.error, "") << property;
        return reply.args.empty() ? BusValue{} : reply.args[0];
    }
    // Wraps the number in a variant of signature "d", as a Set call needs.
    test::BusClient::Reply set_double(const std::string& property, double value) {
        return call(DBUS_INTERFACE_PROPERTIES, "Set", [&](DBusMessageIter& iter) {
            append(iter, player);
            append(iter, property);
            DBusMessageIter variant;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "d", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &value);
            dbus_message_iter_close_container(&iter, &variant);
        });
    }
    // Drains every queued event, so each check sees only what its own call produced.
    std::vector<MediaKeyEvent> events() {
        std::vector<MediaKeyEvent> out;
        while (auto event = media_controls::poll(*host_)) out.push_back(*event);
        return out;
    }

    // bus_ is declared before address_, so the bus exists when address_ points
    // DBUS_SESSION_BUS_ADDRESS at it. That variable lets start find the private bus.
    const test::PrivateBus& bus_ = test::shared_private_bus();
    test::ScopedEnv address_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    test::TempFolder folder_;
    std::unique_ptr<test::BusClient> client_;
    std::shared_ptr<test::ManualClock> clock_;
    std::unique_ptr<MediaControlsHost> host_;
};

TEST_F(Mpris, OwnsItsNameUntilReleased) {
    EXPECT_TRUE(name_owned(name));
    // A second start for the name already held must fail with an error mentioning "taken".
    const auto second = media_controls::start("Solvane", "org.solvane.Solvane", cover_folder());
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("taken"), std::string::npos) << second.error();

    // The per-instance form with this process's pid is free, so the second host starts.
    const std::string instance = media_controls::bus_name(true, ::getpid());
    auto other = media_controls::start("Solvane", instance, cover_folder());
    ASSERT_TRUE(other) << other.error();
    EXPECT_TRUE(name_owned("org.mpris.MediaPlayer2." + instance));
    // other holds an expected, so reset acts on the pointer inside it and stops that host.
    other->reset();
    EXPECT_TRUE(name_released("org.mpris.MediaPlayer2." + instance));
    host_.reset();
    EXPECT_TRUE(name_released(name));
}

TEST_F(Mpris, Properties) {
    // GetAll on the root interface shows the identity and desktop entry from start's arguments,
    // along with the fixed capabilities.
    const auto reply = call(DBUS_INTERFACE_PROPERTIES, "GetAll", [&](DBusMessageIter& iter) { append(iter, root); });
    ASSERT_EQ(reply.error, "");
    const BusValue& all = reply.args.at(0);
    EXPECT_EQ(all["Identity"].as<std::string>(), "Solvane");
    EXPECT_EQ(all["DesktopEntry"].as<std::string>(), "org.solvane.Solvane");
    EXPECT_TRUE(all["CanQuit"].as<bool>());
    EXPECT_TRUE(all["CanRaise"].as<bool>());
    EXPECT_FALSE(all["HasTrackList"].as<bool>());
    EXPECT_TRUE(all["SupportedUriSchemes"].as<std::vector<BusValue>>().empty());
    EXPECT_TRUE(all["SupportedMimeTypes"].as<std::vector<BusValue>>().empty());

    const auto players =
        call(DBUS_INTERFACE_PROPERTIES, "GetAll", [&](DBusMessageIter& iter) { append(iter, player); });
    const BusValue& p = players.args.at(0);
    // Before any playback state is set, the player reads as stopped, unable to play, at full
    // volume, with a rate range of 0.25 to 4.0.
    EXPECT_EQ(p["PlaybackStatus"].as<std::string>(), "Stopped");
    EXPECT_EQ(p["MinimumRate"].as<double>(), 0.25);
    EXPECT_EQ(p["MaximumRate"].as<double>(), 4.0);
    EXPECT_EQ(p["Volume"].as<double>(), 1.0);
    EXPECT_FALSE(p["CanPlay"].as<bool>());
    EXPECT_TRUE(p["CanControl"].as<bool>());

    // A paused record at 30 s and rate 1.5, with can_next, has_session and duration_known all
    // true.
    host_->set_playback_state({30'000'000, 1.5f, PlaybackRecord::Paused, true, true, true});
    host_->set_volume(0.5f);
    EXPECT_EQ(get(player, "PlaybackStatus").as<std::string>(), "Paused");
    EXPECT_EQ(get(player, "Position").as<int64_t>(), 30'000'000);
    EXPECT_EQ(get(player, "Rate").as<double>(), 1.5);
    EXPECT_EQ(get(player, "Volume").as<double>(), 0.5);
    // With that record, every listed capability flag reads true.
    for (const char* flag : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"}) {
        EXPECT_TRUE(get(player, flag).as<bool>()) << flag;
    }
    // Introspection must name the player interface.
    const auto introspection = call(DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
    EXPECT_NE(introspection.args.at(0).as<std::string>().find("org.mpris.MediaPlayer2.Player"), std::string::npos);
}

TEST_F(Mpris, RequestsBecomeEvents) {
    // Builds an argument writer for a single int64 value.
    const auto int64_arg = [](int64_t v) {
        return [v](DBusMessageIter& iter) {
            const dbus_int64_t value = v;
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT64, &value);
        };
    };
    const struct {
        const char* interface;
        std::string member;
        std::function<void(DBusMessageIter&)> args;
        std::vector<MediaKeyEvent> events;
    } cases[] = {
        {player, "Play", {}, {{MediaKeyEvent::Play, 0, 0}}},
        {player, "Pause", {}, {{MediaKeyEvent::Pause, 0, 0}}},
        {player, "PlayPause", {}, {{MediaKeyEvent::PlayPause, 0, 0}}},
        {nullptr, "PlayPause", {}, {{MediaKeyEvent::PlayPause, 0, 0}}},
        {player, "Stop", {}, {{MediaKeyEvent::Stop, 0, 0}}},
        {player, "Next", {}, {{MediaKeyEvent::Next, 0, 0}}},
        {player, "Previous", {}, {{MediaKeyEvent::Previous, 0, 0}}},
        {player, "Seek", int64_arg(-5'000'000), {{MediaKeyEvent::SeekBy, 0, -5'000'000}}},
        {player,
         "Seek",
         int64_arg(std::numeric_limits<int64_t>::min()),
         {{MediaKeyEvent::SeekBy, 0, std::numeric_limits<int64_t>::min()}}},
        {player,
         "Seek",
         int64_arg(std::numeric_limits<int64_t>::max()),
         {{MediaKeyEvent::SeekBy, 0, std::numeric_limits<int64_t>::max()}}},
        // With nothing shown there is no track to set the position of.
        {player,
         "SetPosition",
         [&](DBusMessageIter& iter) {
             const char* track = "/any/track";
             dbus_message_iter_append_basic(&iter, DBUS_TYPE_OBJECT_PATH, &track);
             int64_arg(90'000'000)(iter);
         },
         {}},
        {player, "OpenUri", [&](DBusMessageIter& iter) { append(iter, "file:///etc/passwd"); }, {}},
    };
    // Each call must succeed on the bus and produce exactly its listed events. A call without an
    // interface name still reaches PlayPause, and the extreme Seek offsets come through unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.interface, c.member, c.args).error, "") << c.member;
        EXPECT_EQ(events(), c.events) << c.member;
    }
    // Volume requests are clamped into 0.0..1.0: 1.5 and 1e30 become 1.0, and -1 becomes 0.0.
    // Setting Rate is accepted but produces no event.
    EXPECT_EQ(set_double("Volume", 1.5).error, "");
    EXPECT_EQ(set_double("Volume", -1).error, "");
    EXPECT_EQ(set_double("Volume", 1e30).error, "");
    EXPECT_EQ(set_double("Rate", 2.0).error, "");
    EXPECT_EQ(events(), (std::vector<MediaKeyEvent>{{MediaKeyEvent::SetVolume, 1.0f, 0},
                                                    {MediaKeyEvent::SetVolume, 0.0f, 0},
                                                    {MediaKeyEvent::SetVolume, 1.0f, 0}}));

    // Raise and Quit arrive in call order through the window-request queue, never as media key
    // events.
    EXPECT_EQ(call(root, "Raise").error, "");
    EXPECT_EQ(call(root, "Quit").error, "");
    EXPECT_EQ(host_->take_window_request(), WindowRequest::Raise);
    EXPECT_EQ(host_->take_window_request(), WindowRequest::Quit);
    EXPECT_EQ(host_->take_window_request(), std::nullopt);
    EXPECT_TRUE(events().empty());
}

TEST_F(Mpris, BadRequestsGetStandardErrors) {
    // Builds an argument writer for a list of strings.
    const auto text_args = [&](std::vector<std::string> texts) {
        return [texts](DBusMessageIter& iter) {
            for (const auto& t : texts) append(iter, t);
        };
    };
    const struct {
        const char* interface;
        std::string member;
        std::function<void(DBusMessageIter&)> args;
        std::string error;
    } cases[] = {
        {player, "Bogus", {}, DBUS_ERROR_UNKNOWN_METHOD},
        {"org.example.Nothing", "Play", {}, DBUS_ERROR_UNKNOWN_INTERFACE},
        {player, "PlayPause", text_args({"extra"}), DBUS_ERROR_INVALID_ARGS},
        {player, "Seek", text_args({"5"}), DBUS_ERROR_INVALID_ARGS},
        {player, "Seek", {}, DBUS_ERROR_INVALID_ARGS},
        {player, "SetPosition", text_args({"/x"}), DBUS_ERROR_INVALID_ARGS},
        {DBUS_INTERFACE_PROPERTIES, "Get", text_args({player}), DBUS_ERROR_INVALID_ARGS},
        {DBUS_INTERFACE_PROPERTIES, "Get", text_args({player, "Nothing"}), DBUS_ERROR_UNKNOWN_PROPERTY},
        {DBUS_INTERFACE_PROPERTIES, "Get", text_args({"org.example", "Volume"}), DBUS_ERROR_UNKNOWN_INTERFACE},
        {DBUS_INTERFACE_PROPERTIES, "GetAll", text_args({"org.example"}), DBUS_ERROR_UNKNOWN_INTERFACE},
        {DBUS_INTERFACE_PROPERTIES, "Set", text_args({player, "Volume", "loud"}), DBUS_ERROR_INVALID_ARGS},
    };
    // Unknown members, interfaces or properties, and wrong argument counts or types, each get the
    // matching standard D-Bus error.
    for (const auto& c : cases) EXPECT_EQ(call(c.interface, c.member, c.args).error, c.error) << c.member;
    // Volumes that are not finite are refused rather than clamped.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_EQ(set_double("Volume", bad).error, DBUS_ERROR_INVALID_ARGS);
    // PlaybackStatus can be read but not set.
    EXPECT_EQ(set_double("PlaybackStatus", 1.0).error, DBUS_ERROR_PROPERTY_READ_ONLY);
    // A string where Volume wants a number.
    const auto wrong_type = call(DBUS_INTERFACE_PROPERTIES, "Set", [&](DBusMessageIter& iter) {
        append(iter, player);
        append(iter, "Volume");
        DBusMessageIter variant;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &variant);
        append(variant, "1.0");
        dbus_message_iter_close_container(&iter, &variant);
    });
    EXPECT_EQ(wrong_type.error, DBUS_ERROR_INVALID_ARGS);
    // No refused call may leave an event behind.
    EXPECT_TRUE(events().empty());
}

TEST_F(Mpris, FloodOfRequestsIsServedInOrder) {
    std::vector<DBusPendingCall*> pending;
    // All 300 calls are sent before any reply is awaited, so the service receives them as one
    // burst.
    for (int i = 0; i < 300; ++i) {
        DBusMessage* message = dbus_message_new_method_call(name.c_str(), path.c_str(), player, "PlayPause");
        DBusPendingCall* call = nullptr;
        dbus_connection_send_with_reply(client_->connection(), message, &call, 10000);
        dbus_message_unref(message);
        pending.push_back(call);
    }
    for (DBusPendingCall* call : pending) {
        dbus_pending_call_block(call);
        dbus_pending_call_unref(call);
    }
    // Every request becomes exactly one event.
    EXPECT_EQ(events().size(), 300u);
}

TEST_F(Mpris, PublishedMetadataAndCoverFile) {
    // Subscribes before publishing, so the change signal cannot be missed.
    client_->listen("type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='" +
                    path + "'");
    // A few bytes are enough, since only the bytes and the MIME type shape the file name.
    const CoverPicture cover{"image/png", {0x89, 'P', 'N', 'G'}};
    media_controls::publish(*host_, {true, 200'000'000, "Song", "Singer", "Album", cover});
    const auto changed = client_->next_signal("PropertiesChanged", 5s);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->at(0).as<std::string>(), player);
    // The signal names the player interface and carries the new title.
    EXPECT_EQ(changed->at(1)["Metadata"]["xesam:title"].as<std::string>(), "Song");

    const BusValue metadata = get(player, "Metadata");
    EXPECT_EQ(metadata["xesam:title"].as<std::string>(), "Song");
    // The artist is published as a list with one entry.
    EXPECT_EQ(metadata["xesam:artist"], BusValue{std::vector<BusValue>{{std::string("Singer")}}});
    EXPECT_EQ(metadata["xesam:album"].as<std::string>(), "Album");
    EXPECT_EQ(metadata["mpris:length"].as<int64_t>(), 200'000'000);
    // The track id is an object path.
    EXPECT_TRUE(metadata["mpris:trackid"].as<std::string>().starts_with("/"));
    const std::string file = cover_folder() + "/" + media_controls::cover_file_name(cover);
    EXPECT_EQ(metadata["mpris:artUrl"].as<std::string>(), media_controls::cover_url(file));
    // The cover URL is the file path percent-encoded, including the space and '#' of the folder.
    EXPECT_NE(metadata["mpris:artUrl"].as<std::string>().find("/a%20b%23c/cache/cover-"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file));

    // The same picture keeps its file; another one replaces it.
    media_controls::publish(*host_, {false, 0, "Song", "", "", cover});
    // Republishing the same picture gives the same file name, so the file remains.
    EXPECT_TRUE(std::filesystem::exists(file));
    const CoverPicture next{"image/jpeg", {0xff, 0xd8}};
    media_controls::publish(*host_, {false, 0, "Next", "", "", next});
    const std::string next_file = cover_folder() + "/" + media_controls::cover_file_name(next);
    // A different picture gets a new name, and the old file is removed.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(next_file));
    const BusValue bare = get(player, "Metadata");
    EXPECT_EQ(bare["xesam:title"].as<std::string>(), "Next");
    // An empty artist or album, and an unknown length, leave their keys out entirely.
    const auto& keys = bare.as<std::map<std::string, BusValue>>();
    EXPECT_FALSE(keys.contains("xesam:artist"));
    EXPECT_FALSE(keys.contains("xesam:album"));
    EXPECT_FALSE(keys.contains("mpris:length"));
    // Each publish counts as a new track with a new id.
    EXPECT_NE(bare["mpris:trackid"], metadata["mpris:trackid"]);

    // Destroying the host removes the last cover file and releases the name.
    host_.reset();
    EXPECT_FALSE(std::filesystem::exists(next_file));
    EXPECT_TRUE(name_released(name));
}

TEST_F(Mpris, SetPositionOnlyForTheShownTrackWithinItsLength) {
    // Sends SetPosition for a track path and position, expects a plain success reply, and answers
    // the events it caused.
    const auto set_position = [&](const std::string& track, int64_t micros) {
        const auto reply = call(player, "SetPosition", [&](DBusMessageIter& iter) {
            const char* path_text = track.c_str();
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_OBJECT_PATH, &path_text);
            const dbus_int64_t value = micros;
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT64, &value);
        });
        EXPECT_EQ(reply.error, "") << track << " " << micros;
        return events();
    };
    const auto seek_to = [](int64_t micros) { return std::vector<MediaKeyEvent>{{MediaKeyEvent::SeekTo, 0, micros}}; };
    const std::vector<MediaKeyEvent> ignored;

    // Two publishes give two track ids; only the newer one is shown.
    media_controls::publish(*host_, {true, 200'000'000, "First", "", "", std::nullopt});
    const std::string first = get(player, "Metadata")["mpris:trackid"].as<std::string>();
    media_controls::publish(*host_, {true, 200'000'000, "Second", "", "", std::nullopt});
    const std::string second = get(player, "Metadata")["mpris:trackid"].as<std::string>();
    ASSERT_NE(first, second);

    const struct {
        std::string track;
        int64_t micros;
        std::vector<MediaKeyEvent> events;
    } cases[] = {
        {second, 90'000'000, seek_to(90'000'000)},
        {second, 0, seek_to(0)},
        {second, 200'000'000, seek_to(200'000'000)},
        {second, -7'000'000, ignored},
        {second, -1, ignored},
        {second, 200'000'001, ignored},
        {second, 999'000'000, ignored},
        {second, std::numeric_limits<int64_t>::min(), ignored},
        {first, 90'000'000, ignored},
        {first, 0, ignored},
        {"/org/mpris/MediaPlayer2/TrackList/NoTrack", 90'000'000, ignored},
        {"/any/track", 90'000'000, ignored},
    };
    // A seek event comes only for the shown track and a position from 0 to the length inclusive.
    // 200,000,001 is one past the 200 s length and is ignored, as are negatives and the earlier
    // track.
    for (const auto& c : cases) EXPECT_EQ(set_position(c.track, c.micros), c.events) << c.track << " " << c.micros;

    // Without a known length only the start bounds the position.
    media_controls::publish(*host_, {false, 0, "Stream", "", "", std::nullopt});
    // With the length unknown, 999 s is accepted, negatives still are not, and the earlier track
    // id stays ignored.
    const std::string third = get(player, "Metadata")["mpris:trackid"].as<std::string>();
    EXPECT_EQ(set_position(third, 999'000'000), seek_to(999'000'000));
    EXPECT_EQ(set_position(third, -7'000'000), ignored);
    EXPECT_EQ(set_position(second, 1'000'000), ignored);
}

TEST_F(Mpris, PositionRunsOnAtTheRateWhilePlaying) {
    // Playing from 10 s at rate 2.0. At 500 ms the expected position is 10,000,000 + 500,000 × 2.0
    // = 11,000,000, and poll returns no event.
    host_->set_playback_state({10'000'000, 2.0f, PlaybackRecord::Playing, false, true, true});
    clock_->advance(500ms);
    EXPECT_FALSE(media_controls::poll(*host_));
    EXPECT_EQ(get(player, "Position").as<int64_t>(), 11'000'000);
    // At 1.5 s a full second has passed, so the host's refresh runs: 10,000,000 + 1,500,000 × 2.0
    // = 13,000,000, and the stamp moves to now.
    clock_->advance(1000ms);
    EXPECT_FALSE(media_controls::poll(*host_));
    EXPECT_EQ(get(player, "Position").as<int64_t>(), 13'000'000);
    // One more second at rate 2.0 adds 2,000,000, giving 15,000,000.
    clock_->advance(1000ms);
    EXPECT_FALSE(media_controls::poll(*host_));
    EXPECT_EQ(get(player, "Position").as<int64_t>(), 15'000'000);

    // Once paused, the position is unchanged three seconds later.
    host_->set_playback_state({15'000'000, 2.0f, PlaybackRecord::Paused, false, true, true});
    clock_->advance(3000ms);
    EXPECT_FALSE(media_controls::poll(*host_));
    EXPECT_EQ(get(player, "Position").as<int64_t>(), 15'000'000);
}

TEST_F(Mpris, JumpsAreAnnouncedAsSeeked) {
    // Listens for Seeked before changing the state.
    client_->listen("type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked',path='" + path + "'");
    host_->set_playback_state({10'000'000, 1.0f, PlaybackRecord::Playing, false, true, true});
    clock_->advance(500ms);
    // Where the desktop would put it by itself: no signal.
    host_->set_playback_state({10'700'000, 1.0f, PlaybackRecord::Playing, false, true, true});
    // The expected position is still 10,700,000, since that record's stamp is now. 60,000,000 is
    // far past the one-second limit, so the jump is announced with the new position.
    host_->set_playback_state({60'000'000, 1.0f, PlaybackRecord::Playing, false, true, true});
    const auto seeked = client_->next_signal("Seeked", 5s);
    ASSERT_TRUE(seeked);
    EXPECT_EQ(seeked->at(0).as<int64_t>(), 60'000'000);
    // No second Seeked follows within 300 ms.
    EXPECT_FALSE(client_->next_signal("Seeked", 300ms));
}

}  // namespace
}  // namespace slx
