#pragma once

// The visualizer's record: what VizRenderer keeps, and what the scenes, the
// stage and the drawing primitives read and write while a picture is drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "viz/catalogue.hpp"
#include "viz/hash.hpp"

namespace slx::viz {

inline constexpr size_t band_count = 32;
inline constexpr size_t max_particles = 520;
inline constexpr size_t max_pulses = 5;
inline constexpr size_t max_sparks = 72;
inline constexpr size_t max_drops = 90;

struct Particle {
    float x = 0, y = 0, z = 0, vx = 0, vy = 0, life = 0;
    uint8_t colour = 0;  // index into the palette table
    uint8_t burst = 0;
};

// A faint point of the Moonflax scene, placed by fractions of the picture.
struct Mote {
    float x = 0, y = 0;
    uint8_t kind = 0;
};

// The Bass cathedral's per-pixel geometry, worked out when the size changes.
struct CathedralCell {
    float inv_radius = 0, angle = 0, depth_glow = 0, centre_glow = 0, arch_window = 0, ray_window = 0, vignette = 0,
          ring_phase = 0, ripple_window = 0;
};

struct CathedralState {
    std::vector<CathedralCell> map;
    std::vector<uint8_t> tone;  // 1024 entries once built
    float clock = 0;
    float pulse = 0;
    float exposure = 0;  // the previous picture's mean channel value
};

// The Sun Ship 3000's own state.
struct SunShipState {
    std::vector<uint16_t> vignette;  // per pixel, 256 meaning 1
    std::vector<uint8_t> tone;       // 512 entries once built
    float clock = 0;
    float phase_a = 0, phase_b = 0, laser_phase = 0;  // kept below 1000
    float pulse = 0;
    float seed = 0;  // 1..101, drawn once
    bool seeded = false;
};

struct Pulse {
    float radius = 0;
    float strength = 0;
};

enum class SparkKind : uint8_t { Drop, Drip, Splash };

struct Spark {
    float x = 0, y = 0, vx = 0, vy = 0, size = 0;
    uint8_t colour = 0;
    SparkKind kind = SparkKind::Drop;
};

// One cell of the tunnel's polar map.
struct PolarCell {
    uint8_t angle = 0;
    uint16_t depth = 0;
};

// How one picture is drawn: the frame's timing as render worked it out.
struct FrameStep {
    bool advancing = false;
    float dt = 0;
    float speed = 1;
    bool calm = false;
    // An accepted beat arrived since the last picture.
    bool fresh_beat = false;
};

struct VizState {
    // Choice.
    uint8_t scene = 0;
    uint8_t palette = 0;
    uint8_t built_palette = 0;
    // Picture.
    std::vector<uint8_t> canvas;
    uint64_t width = 0, height = 0;
    uint64_t built_width = 0, built_height = 0;
    uint8_t built_scene = 255;
    // Tables.
    std::array<int16_t, 256> sine{};
    std::array<Rgb, 256> palette_lut{};
    std::vector<PolarCell> polar_map;
    std::vector<uint8_t> backdrop_copy;
    // Smoothed analysis.
    std::array<float, band_count> bands{};
    std::array<float, band_count> peaks{};
    float level = 0, bass = 0, mid = 0, treble = 0;
    float flash = 0, beat_flash = 0;
    int64_t last_beat = -340'000;
    // The analysis time of the last frame: when it goes back (a seek, a new
    // item) the spacing of beats starts afresh.
    std::optional<int64_t> last_analysis_time;
    bool beat_latched = false;
    // Time.
    std::optional<int64_t> last_time;
    float phase = 0, drift = 0;
    uint64_t frame_count = 0;
    uint32_t rng = 0x12345678u;
    std::vector<Particle> particles;
    // Stage of the Bass machine and Disco ball scenes.
    float act_clock = 0, act_fade = 0, spin_phase = 0, slow_cycle = 0, sway_phase = 0, beat_ramp = 0, hue_step = 0,
          variant_clock = 0, beat_pulse = 0, spark_timer = 0;
    uint32_t beat_count = 0;
    bool act_ending = false;
    uint8_t act = 0, variant = 0;
    std::vector<Pulse> pulses;
    std::vector<Spark> sparks;
    // Moonflax: motes made once, and the falling drops (positions in
    // fractions of the picture). Kept across rebuilds.
    std::vector<Mote> motes;
    std::vector<Particle> drops;
    CathedralState cathedral;
    SunShipState sun_ship;

    // The colour of a palette table entry as a 24-bit number, red lowest.
    uint32_t lut_colour(uint8_t index) const {
        const Rgb& c = palette_lut[index];
        return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16;
    }

    // pal(i): the palette colour at i, wrapping.
    uint32_t pal(uint32_t index) const { return lut_colour(static_cast<uint8_t>(index & 0xff)); }

    // The palette position trunc(k x phase), saturating, NaN and below 0
    // giving 0.
    uint32_t phase_position(float k) const;

    // The next xorshift32 value.
    uint32_t next_random() { return xorshift32(rng); }

    // The next draw as a float in [0, 1): the top 24 bits of the next value.
    float next_unit() { return static_cast<float>(next_random() >> 8) * 0x1p-24f; }

    // Advances the stage once per drawn picture of the two scenes that share it.
    void step_stage(const FrameStep& step);
};

// Fills the palette table from a palette's stops.
void build_palette_lut(VizState& state, uint8_t palette);

}  // namespace slx::viz
