#pragma once

// A running device stream: the output thread ("slx-audio") that drains the
// ring into a PCM once per period, until it is released or the device fails.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "host/alsa_pcm.hpp"
#include "player/audio_ring.hpp"

namespace slx::audio {

class OutputStream {
public:
    // Starts the thread; `ring_channels` is never more than the device's.
    static std::expected<std::unique_ptr<OutputStream>, std::string> start(std::unique_ptr<PcmDevice> device,
                                                                           PcmConfig config,
                                                                           std::shared_ptr<AudioRing> ring,
                                                                           uint16_t ring_channels);
    // Signals the thread, joins it, then closes the device.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const PcmConfig& config() const { return config_; }
    // Whether the thread has ended on a device failure.
    bool ended() const { return ended_.load(); }

private:
    OutputStream(std::unique_ptr<PcmDevice> device, PcmConfig config, std::shared_ptr<AudioRing> ring,
                 uint16_t ring_channels, int stop_fd);
    void run();

    std::unique_ptr<PcmDevice> device_;
    PcmConfig config_;
    std::shared_ptr<AudioRing> ring_;
    uint16_t ring_channels_;
    int stop_fd_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace slx::audio
