#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace slx {

// Plays interleaved float PCM faster or slower at the same pitch by
// similarity-guided overlap-add of sin²-windowed segments (WSOLA). The speed
// is fixed for the life of the object; a new speed needs a new one.
class TimeStretch {
public:
    // A channel count of 0 is taken as 1; the speed is held to 0.1..8.0 (a
    // NaN speed plays at 1.0).
    TimeStretch(uint32_t sample_rate, size_t channels, double speed);

    // Consumes the whole frames of `input` and appends every stretched frame
    // that can be made so far.
    void process(std::span<const float> input, std::vector<float>& output);
    // Back to the state of a new object: nothing buffered, no previous segment.
    void reset();

    size_t channels() const { return channels_; }
    double speed() const { return speed_; }
    // Window length, hop and search radius in frames.
    size_t window_length() const { return window_.size(); }
    size_t hop() const { return hop_; }
    size_t search_radius() const { return radius_; }

private:
    // Drop consumed input only in steps larger than this, not per segment.
    static constexpr size_t compaction_frames = 4096;

    size_t choose_start(size_t nominal, size_t lo, size_t hi) const;
    // How well the mono signal at absolute frame `candidate` matches the
    // reference that follows the previous segment, sampling every `stride`.
    float score(size_t reference, size_t candidate, size_t stride) const;
    void emit(size_t start, std::vector<float>& output);

    bool has_previous_ = false;
    size_t previous_start_ = 0;
    std::vector<float> window_;
    std::vector<float> input_;
    std::vector<float> mono_;
    std::vector<float> overlap_;
    size_t channels_;
    double speed_;
    size_t hop_;
    size_t radius_;
    size_t base_ = 0;
    double analysis_ = 0.0;
};

}  // namespace slx
