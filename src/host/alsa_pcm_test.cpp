// Real ALSA, headless: the configuration comes from a file of the test's own,
// so the machine's sound cards play no part.

#include "host/alsa_pcm.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/audio_output.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;

// Points ALSA at `config` for the life of the object.
class AlsaConfig {
public:
    // Writes the config file, saves any earlier ALSA_CONFIG_PATH so it can be restored, and
    // silences ALSA's own messages so the captured standard error holds only the program's line.
    AlsaConfig(const test::TempFolder& folder, const std::string& config) {
        path_ = folder.path() + "/asound.conf";
        std::ofstream(path_) << config;
        const char* old = getenv("ALSA_CONFIG_PATH");
        if (old) old_ = old;
        setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
        alsa_pcm::silence_errors();
    }
    ~AlsaConfig() {
        // Restores the earlier value, or removes the variable if there was none.
        if (old_) setenv("ALSA_CONFIG_PATH", old_->c_str(), 1);
        else unsetenv("ALSA_CONFIG_PATH");
    }
    AlsaConfig(const AlsaConfig&) = delete;
    AlsaConfig& operator=(const AlsaConfig&) = delete;

private:
    std::string path_;
    std::optional<std::string> old_;
};

TEST(AlsaPcm, WithoutASoundCardPlaysSilentlyWithOneLine) {
    const test::TempFolder folder;
    // The default PCM points at a card number that does not exist, so opening fails and the output
    // falls back to silence at the requested format.
    const AlsaConfig config(folder, "pcm.!default { type hw card 97 }\n");
    HostAudioOutput output(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(output.open(48'000, 2), (OutputFormat{48'000, 2}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.backend_label(), "none");
    EXPECT_TRUE(err.starts_with("solvane: no sound (")) << err;
    EXPECT_TRUE(err.ends_with("); playing silently\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
}

TEST(AlsaPcm, FilePluginOverNullPlaysInRealTime) {
    const test::TempFolder folder;
    const std::string file = folder.path() + "/out.raw";
    // The file plugin writes whatever it plays to out.raw and forwards to a null PCM, so playback
    // runs at a real-time pace without sound hardware.
    const AlsaConfig config(folder, "pcm.!default { type file slave.pcm \"quiet\" file \"" + file +
                                        "\" format \"raw\" }\npcm.quiet { type null }\n");
    auto owned = std::make_unique<HostAudioOutput>(false);
    HostAudioOutput& output = *owned;
    testing::internal::CaptureStderr();
    ASSERT_EQ(output.open(48'000, 2), (OutputFormat{48'000, 2}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(output.backend_label(), "alsa:default");
    const auto device = output.device_config();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->format, SampleFormat::F32);
    output.set_paused(false);
    std::vector<float> tone(96'000, 0.25f);
    // 96,000 floats are 48,000 stereo frames, which is one second at 48 kHz, and the ring accepts
    // all of them.
    ASSERT_EQ(AudioRing::push(output, tone), 48'000u);
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(output.ring()->failed.load());
    // Releasing the stream completes the file.
    owned.reset();
    // Each frame is two 4-byte floats, so 8 bytes; the bounds of 80% to 130% of one second leave
    // room for timing slack.
    const uint64_t frames = std::filesystem::file_size(file) / 8;
    EXPECT_GE(frames, 48'000u * 8 / 10);
    EXPECT_LE(frames, 48'000u * 13 / 10);
}

}  // namespace
}  // namespace slx
