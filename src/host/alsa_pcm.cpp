/*
 * Implements the playback device interface over ALSA. open_default opens the PCM in non-blocking
 * playback mode, and load then fills one hardware-parameter set with the full configuration space
 * and interleaved access. accepts, nearest_channels and nearest_rate try their choices on a
 * scratch copy, so the shared set stays unnarrowed between queries. configure narrows the shared
 * set itself, installs it and prepares the stream, after which write, avail, delay, recover and
 * the poll descriptors drive the running stream.
 */
#include "host/alsa_pcm.hpp"

#include <alsa/asoundlib.h>

#include <cstdarg>

namespace slx::alsa_pcm {

namespace {

// Maps each enumerator to the matching ALSA format; the fallback return is reached only for a
// value outside the enum.
snd_pcm_format_t alsa_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::F32: return SND_PCM_FORMAT_FLOAT;
        case SampleFormat::S32: return SND_PCM_FORMAT_S32;
        case SampleFormat::S16: return SND_PCM_FORMAT_S16;
        case SampleFormat::F64: return SND_PCM_FORMAT_FLOAT64;
        case SampleFormat::S8: return SND_PCM_FORMAT_S8;
        case SampleFormat::U16: return SND_PCM_FORMAT_U16;
        case SampleFormat::U8: return SND_PCM_FORMAT_U8;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

std::string error_text(int err) { return snd_strerror(err); }

// These are requests: configure passes them to the _near setters, which may adjust them. 80 ms of
// buffer in 20 ms periods is four periods.
constexpr unsigned requested_buffer_us = 80'000;
constexpr unsigned requested_period_us = 20'000;

class AlsaPcm final : public PcmDevice {
public:
    // The object takes ownership of pcm, and the destructor closes it. load reports a null params_
    // as out of memory.
    explicit AlsaPcm(snd_pcm_t* pcm) : pcm_(pcm) { snd_pcm_hw_params_malloc(&params_); }
    ~AlsaPcm() override {
        if (params_) snd_pcm_hw_params_free(params_);
        snd_pcm_close(pcm_);
    }

    std::expected<void, std::string> load() {
        if (!params_) return std::unexpected("out of memory");
        // Starts from every configuration the device allows and fixes interleaved access once, so
        // every later copy inherits it.
        int err = snd_pcm_hw_params_any(pcm_, params_);
        if (err >= 0) err = snd_pcm_hw_params_set_access(pcm_, params_, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (err < 0) return std::unexpected(error_text(err));
        return {};
    }

    std::string name() const override {
        const char* n = snd_pcm_name(pcm_);
        return n ? n : "default";
    }

    bool accepts(uint32_t rate, uint16_t channels) override {
        // The trial runs on a copy, so whether the choice is accepted or not, params_ stays
        // unnarrowed for later queries.
        Copy copy(params_);
        if (!copy.p) return false;
        return snd_pcm_hw_params_set_channels(pcm_, copy.p, channels) >= 0 &&
               snd_pcm_hw_params_test_rate(pcm_, copy.p, rate, 0) >= 0;
    }

    std::expected<uint16_t, std::string> nearest_channels(uint16_t wanted) override {
        Copy copy(params_);
        if (!copy.p) return std::unexpected("out of memory");
        unsigned ch = wanted;
        // ALSA rewrites ch with the closest count the device allows; the result must be nonzero
        // and fit a uint16_t.
        const int err = snd_pcm_hw_params_set_channels_near(pcm_, copy.p, &ch);
        if (err < 0) return std::unexpected(error_text(err));
        if (ch == 0 || ch > UINT16_MAX) return std::unexpected("unusable channel count");
        return static_cast<uint16_t>(ch);
    }

    std::expected<uint32_t, std::string> nearest_rate(uint16_t channels, uint32_t wanted) override {
        Copy copy(params_);
        if (!copy.p) return std::unexpected("out of memory");
        unsigned rate = wanted;
        // Channels are fixed first so that the nearest rate is one that is valid for that count.
        int err = snd_pcm_hw_params_set_channels(pcm_, copy.p, channels);
        if (err >= 0) err = snd_pcm_hw_params_set_rate_near(pcm_, copy.p, &rate, nullptr);
        if (err < 0) return std::unexpected(error_text(err));
        return rate;
    }

    bool accepts_format(SampleFormat format) override {
        // A test leaves the set unchanged, so it runs directly on params_.
        return snd_pcm_hw_params_test_format(pcm_, params_, alsa_format(format)) >= 0;
    }

    std::string first_format_name() override {
        snd_pcm_format_mask_t* mask = nullptr;
        if (snd_pcm_format_mask_malloc(&mask) < 0) return "unknown";
        snd_pcm_hw_params_get_format_mask(params_, mask);
        std::string found = "unknown";
        // Scans format codes in ascending order and stops at the first one the set allows;
        // "unknown" remains if none is allowed or the mask cannot be allocated.
        for (int f = 0; f <= SND_PCM_FORMAT_LAST; ++f) {
            if (snd_pcm_format_mask_test(mask, static_cast<snd_pcm_format_t>(f))) {
                const char* n = snd_pcm_format_name(static_cast<snd_pcm_format_t>(f));
                if (n) found = n;
                break;
            }
        }
        snd_pcm_format_mask_free(mask);
        return found;
    }

    std::expected<PcmConfig, std::string> configure(uint32_t rate, uint16_t channels, SampleFormat format) override {
        unsigned r = rate;
        unsigned buffer_us = requested_buffer_us;
        unsigned period_us = requested_period_us;
        // Format, channels and rate are fixed before the buffer and period times, and
        // snd_pcm_hw_params then installs the result; the first error skips every later step.
        int err = snd_pcm_hw_params_set_format(pcm_, params_, alsa_format(format));
        if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm_, params_, channels);
        if (err >= 0) err = snd_pcm_hw_params_set_rate_near(pcm_, params_, &r, nullptr);
        if (err >= 0) err = snd_pcm_hw_params_set_buffer_time_near(pcm_, params_, &buffer_us, nullptr);
        if (err >= 0) err = snd_pcm_hw_params_set_period_time_near(pcm_, params_, &period_us, nullptr);
        if (err >= 0) err = snd_pcm_hw_params(pcm_, params_);
        if (err < 0) return std::unexpected(error_text(err));
        snd_pcm_uframes_t buffer = 0;
        snd_pcm_uframes_t period = 0;
        // These are the sizes in frames as ALSA settled them, which can differ from the requested
        // times.
        snd_pcm_hw_params_get_buffer_size(params_, &buffer);
        snd_pcm_hw_params_get_period_size(params_, &period, nullptr);
        // Preparing the stream lets the first write start playback.
        err = snd_pcm_prepare(pcm_);
        if (err < 0) return std::unexpected(error_text(err));
        return PcmConfig{r, channels, format, buffer, period};
    }

    // The PCM is non-blocking, so these calls return a negative errno such as -EAGAIN instead of
    // waiting.
    long write(const void* data, size_t frames) override { return snd_pcm_writei(pcm_, data, frames); }
    long avail() override { return snd_pcm_avail_update(pcm_); }
    long delay(long& frames) override {
        snd_pcm_sframes_t d = 0;
        const int err = snd_pcm_delay(pcm_, &d);
        // frames is written even when the call fails.
        frames = d;
        return err;
    }
    int recover(int err) override {
        // After a suspend, resume is tried first; if it fails, and for any other error, the stream
        // is prepared again.
        if (err == -ESTRPIPE) {
            const int resumed = snd_pcm_resume(pcm_);
            if (resumed == 0) return 0;
        }
        return snd_pcm_prepare(pcm_);
    }
    std::vector<pollfd> poll_descriptors() override {
        const int n = snd_pcm_poll_descriptors_count(pcm_);
        // A count of zero or less gives an empty list, and the list is trimmed to what ALSA
        // actually filled in.
        std::vector<pollfd> fds(n > 0 ? static_cast<size_t>(n) : 0);
        if (!fds.empty()) {
            const int got = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(fds.size()));
            fds.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        return fds;
    }

private:
    // A copy of the hardware parameters to try a choice on.
    struct Copy {
        // If the allocation fails, p stays null, and each caller treats that as out of memory or
        // as not accepted.
        explicit Copy(const snd_pcm_hw_params_t* from) {
            if (snd_pcm_hw_params_malloc(&p) == 0) snd_pcm_hw_params_copy(p, from);
        }
        ~Copy() {
            if (p) snd_pcm_hw_params_free(p);
        }
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        snd_pcm_hw_params_t* p = nullptr;
    };

    snd_pcm_t* pcm_;
    snd_pcm_hw_params_t* params_ = nullptr;
};

// Matches ALSA's error-handler signature and discards every message.
void ignore_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::expected<std::unique_ptr<PcmDevice>, std::string> open_default() {
    snd_pcm_t* pcm = nullptr;
    const int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) return std::unexpected(error_text(err));
    auto device = std::make_unique<AlsaPcm>(pcm);
    // A failed load releases the device through its unique_ptr, which closes the PCM.
    if (auto loaded = device->load(); !loaded) return std::unexpected(loaded.error());
    return device;
}

void silence_errors() { snd_lib_error_set_handler(&ignore_error); }

}  // namespace slx::alsa_pcm
