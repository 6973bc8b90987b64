#pragma once

// The VA display on a GPU render node, shared by the factory and every
// decoder it made; the last holder terminates it and closes the node.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "vaapi/entry_points.hpp"
#include "vaapi/va_paths.hpp"

namespace slx::vaapi {

inline constexpr int32_t profile_hevc_main = VAProfileHEVCMain;
inline constexpr int32_t profile_hevc_main10 = VAProfileHEVCMain10;

class VaDisplay;
using DisplayOutcome = std::expected<std::shared_ptr<VaDisplay>, std::string>;

// A factory's one attempt at opening the display: its outcome, a display or
// the reason it failed, answers every later request. Requests may come from
// several threads; the attempt runs once.
class DisplayCache {
public:
    template <class Open>
    DisplayOutcome answer(Open open) {
        std::lock_guard lock(mutex_);
        if (state_ == State::NotTried) {
            auto opened = open();
            if (opened) {
                display_ = std::move(*opened);
                state_ = State::Opened;
            } else {
                failure_ = std::move(opened.error());
                state_ = State::Failed;
            }
        }
        if (state_ == State::Failed) return std::unexpected(failure_);
        return display_;
    }

private:
    enum class State { NotTried, Opened, Failed };
    std::mutex mutex_;
    State state_ = State::NotTried;
    std::shared_ptr<VaDisplay> display_;
    std::string failure_;
};

class VaDisplay {
public:
    // The cache's answer, opening the display on the first request.
    static DisplayOutcome open(DisplayCache& cache, const VaPaths& paths);

    VaDisplay(VaEntryPoints va, VADisplay display, int fd);
    VaDisplay(const VaDisplay&) = delete;
    VaDisplay& operator=(const VaDisplay&) = delete;
    ~VaDisplay();

    const VaEntryPoints& va() const { return va_; }
    VADisplay handle() const { return display_; }
    bool has_main() const { return has_main_; }
    bool has_main10() const { return has_main10_; }
    // Whether the driver decodes this libva profile (VAEntrypointVLD).
    bool has_vld(int32_t profile) const;

private:
    VaEntryPoints va_;
    VADisplay display_;
    int fd_;
    bool has_main_ = false;
    bool has_main10_ = false;
};

}  // namespace slx::vaapi
