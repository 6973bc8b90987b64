#include "ui/gfx/blend_layer.hpp"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ui/gfx/blend.hpp"
#include "ui/gfx/kernels.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx::gfx {

namespace {

// The colour's alpha as blend_mask_block takes it.
float alpha_of(uint32_t color) { return float(color >> 24) * inv255; }

// A coverage byte's weight, multiplied in blend_mask_block's order.
float weight_of(uint8_t coverage, float opacity, float alpha) { return float(coverage) * inv255 * opacity * alpha; }

constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t white = 0xFFFFFFFFu;

bool same_rgb(uint32_t a, uint32_t b) { return ((a ^ b) & 0x00FFFFFFu) == 0; }

// The first i from `from` on, below count, where the coverage has ink and
// the pixel is not settled; count when there is none. Most pixels of a
// glyph row are either, so they are passed over sixteen at a time.
size_t next_open_ink(const uint8_t* coverage, const uint8_t* settled, size_t from, size_t count) {
    size_t i = from;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i ink = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
        const __m128i done = _mm_loadu_si128(reinterpret_cast<const __m128i*>(settled + i));
        // Bytes that are 0 in coverage or non-zero in settled are passed over.
        const int pass = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(ink, zero), _mm_xor_si128(_mm_cmpeq_epi8(done, zero), _mm_set1_epi8(-1))));
        if (pass != 0xFFFF) return i + size_t(__builtin_ctz(~unsigned(pass)));
    }
#endif
    for (; i < count; ++i)
        if (coverage[i] != 0 && settled[i] == 0) return i;
    return count;
}

}  // namespace

bool BlendSink::reaches(int64_t, int64_t, int64_t, int64_t) const { return true; }

void CanvasSink::mask_row(const uint8_t* coverage, uint32_t x, uint32_t y, size_t count, uint32_t color,
                          float opacity) {
    const size_t stride = size_t(canvas_.width()) * 4;
    blend_mask_block({coverage, count, canvas_.pixel(x, y), stride, count, 1}, color, opacity, alpha_of(color));
}

// Takes a drawing's blends last first. A pixel is open until a blend
// settles it: one that copies its colour, or one after which its blends
// give one colour over black and over white (every blend keeps the order
// of the values under it, so they then give that colour over anything).
// An open pixel keeps its blends in a list, earliest first; a settled one
// keeps its colour and takes no more blends.
struct BlendLayerScratch final : BlendSink {
    struct Node {
        float weight;
        uint32_t color;
        uint32_t next;  // 1 + the index of the next later blend, 0 for none
    };

    // Below a spread of 2 / 255 the blends leave black and white at most a
    // few steps apart.
    static constexpr float first_check = 2.0f / 255.0f;

    uint32_t width = 0;
    uint32_t height = 0;
    // A pixel's state, kept together so a blend touches one cache line.
    struct Pixel {
        uint32_t head = 0;    // an open pixel's first node + 1 (0: no blend yet); a settled pixel's colour
        uint32_t length = 0;  // an open pixel's nodes
        // An open pixel's product of (1 - weight) over its blends, and the
        // product below which it is looked at next.
        float spread = 1.0f;
        float check_at = first_check;
    };
    std::vector<Pixel> pixel;
    std::vector<uint8_t> settled;  // apart, so rows of it are scanned fast
    std::vector<Node> nodes;
    std::vector<Node> spare_nodes;  // where compact() gathers the open pixels' nodes
    // Pixels the finished layer replays: where, their first node + 1, their nodes.
    struct OpenPixel {
        size_t at;
        uint32_t first;
        uint32_t length;
    };
    std::vector<OpenPixel> open_pixels;
    size_t live = 0;  // nodes of open pixels
    bool overflow = false;
    // The box of pixels the drawing reached.
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    void start(uint32_t w, uint32_t h) {
        if (w != width || h != height) {
            width = w;
            height = h;
            const size_t pixels = size_t(w) * h;
            pixel.assign(pixels, Pixel{});
            settled.assign(pixels, 0);
        }
        nodes.clear();
        nodes.reserve(size_t(1) << 20);
        live = 0;
        overflow = false;
        x0 = y0 = INT64_MAX;
        x1 = y1 = INT64_MIN;
    }

    // The blends from `first` on, over a pixel of colour `under`.
    uint32_t replay(uint32_t first, uint32_t under) const {
        uint8_t pixel[4];
        std::memcpy(pixel, &under, 4);
        for (uint32_t n = first; n != 0; n = nodes[n - 1].next)
            blend_pixel(pixel, nodes[n - 1].color, nodes[n - 1].weight);
        uint32_t word;
        std::memcpy(&word, pixel, 4);
        return word;
    }

    void settle(size_t p, uint32_t color) {
        pixel[p].head = color;
        settled[p] = 1;
        live -= pixel[p].length;
        pixel[p].length = 0;
    }

    void mask_row(const uint8_t* coverage, uint32_t x, uint32_t y, size_t count, uint32_t color,
                  float opacity) override {
        if (overflow) return;
        const size_t row = size_t(y) * width + x;
        const uint8_t* open = &settled[row];
        const float alpha = alpha_of(color);
        bool took = false;
        for (size_t i = next_open_ink(coverage, open, 0, count); i < count;
             i = next_open_ink(coverage, open, i + 1, count)) {
            const float weight = weight_of(coverage[i], opacity, alpha);
            if (!(weight > 0.002f)) continue;
            const size_t p = row + i;
            Pixel& px = pixel[p];
            nodes.push_back({weight, color, px.head});
            px.head = uint32_t(nodes.size());
            ++px.length;
            ++live;
            took = true;
            px.spread *= 1.0f - weight;
            if (weight >= 0.998f) {
                settle(p, replay(px.head, black));
            } else if (px.spread < px.check_at) {
                // The blends now squeeze black and white to within a step or
                // so of each other; whether they meet is known by replaying.
                // Looked at again once they squeeze twice as hard, so each
                // blend is replayed a few times at most.
                px.check_at = px.spread * 0.5f;
                const uint32_t over_black = replay(px.head, black);
                if (same_rgb(over_black, replay(px.head, white))) settle(p, over_black);
            }
        }
        if (!took) return;
        x0 = std::min<int64_t>(x0, x);
        x1 = std::max<int64_t>(x1, int64_t(x) + int64_t(count));
        y0 = std::min<int64_t>(y0, y);
        y1 = std::max<int64_t>(y1, int64_t(y) + 1);
        if (live > BlendLayer::max_blends) {
            overflow = true;
        } else if (nodes.size() > 2 * live + (size_t(1) << 21)) {
            compact();
        }
    }

    bool reaches(int64_t bx0, int64_t by0, int64_t bx1, int64_t by1) const override {
        bx0 = std::max<int64_t>(bx0, 0);
        by0 = std::max<int64_t>(by0, 0);
        bx1 = std::min<int64_t>(bx1, width);
        by1 = std::min<int64_t>(by1, height);
        for (int64_t y = by0; y < by1 && bx0 < bx1; ++y)
            if (std::memchr(&settled[size_t(y) * width + size_t(bx0)], 0, size_t(bx1 - bx0))) return true;
        return false;
    }

    // Calls visit(p) for every pixel of the reached box.
    template <class Visit>
    void for_each_reached(Visit visit) {
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x) visit(size_t(y) * width + size_t(x));
    }

    // Moves the open pixels' lists to the front, dropping settled pixels' nodes.
    void compact() {
        std::vector<Node>& kept = spare_nodes;
        kept.clear();
        for_each_reached([&](size_t p) {
            if (settled[p] || pixel[p].head == 0) return;
            const uint32_t first = uint32_t(kept.size()) + 1;
            for (uint32_t n = pixel[p].head; n != 0; n = nodes[n - 1].next) {
                kept.push_back(nodes[n - 1]);
                kept.back().next = uint32_t(kept.size()) + 1;
            }
            kept.back().next = 0;
            pixel[p].head = first;
        });
        // Swapped rather than moved, so both keep their room and the next
        // blends land without the list growing again.
        nodes.swap(kept);
    }

    void forget(size_t p) {
        pixel[p] = Pixel{};
        settled[p] = 0;
    }

    // The layer from the pixels' states, which are cleared for the next build.
    void finish(BlendLayer& out) {
        bool in_run = false;
        for (int64_t y = y0; y < y1; ++y) {
            in_run = false;
            for (int64_t x = x0; x < x1; ++x) {
                const size_t p = size_t(y) * width + size_t(x);
                const bool was_settled = settled[p];
                const uint32_t first = pixel[p].head;
                const uint32_t blends = pixel[p].length;
                forget(p);
                uint32_t color = first;
                if (!was_settled) {
                    if (first == 0) {
                        in_run = false;
                        continue;
                    }
                    color = replay(first, black);
                    if (!same_rgb(color, replay(first, white))) {
                        in_run = false;
                        open_pixels.push_back({p, first, blends});
                        continue;
                    }
                }
                if (!in_run) out.runs_.push_back({p, 0, out.colors_.size()});
                in_run = true;
                out.colors_.push_back(color);
                ++out.runs_.back().count;
            }
        }
        group(out);
        end();
    }

    // The open pixels in groups of like length, each lane's blends earliest
    // first, shorter lanes made up with blends that change nothing.
    void group(BlendLayer& out) {
        std::ranges::sort(open_pixels, [](const OpenPixel& a, const OpenPixel& b) {
            return a.length != b.length ? a.length < b.length : a.at < b.at;
        });
        out.replayed_pixels_ = open_pixels.size();
        for (size_t i = 0; i < open_pixels.size(); i += replay_lanes) {
            const size_t lanes = std::min(replay_lanes, open_pixels.size() - i);
            ReplayGroup g;
            g.lanes = lanes;
            g.first = out.steps_.size();
            g.count = open_pixels[i + lanes - 1].length;
            out.steps_.resize(g.first + g.count);
            for (size_t l = 0; l < lanes; ++l) {
                const OpenPixel& o = open_pixels[i + l];
                g.at[l] = o.at;
                size_t k = g.first;
                for (uint32_t n = o.first; n != 0; n = nodes[n - 1].next, ++k) {
                    out.steps_[k].weight[l] = nodes[n - 1].weight;
                    out.steps_[k].color[l] = nodes[n - 1].color;
                }
                out.replayed_blends_ += o.length;
            }
            out.groups_.push_back(g);
        }
        open_pixels.clear();
    }

    // Clears what the build left behind.
    void end() {
        if (overflow) for_each_reached([&](size_t p) { forget(p); });
        for (std::vector<Node>* list : {&nodes, &spare_nodes}) {
            list->clear();
            if (list->capacity() > BlendLayer::max_blends) list->shrink_to_fit();
        }
    }
};

BlendLayer::BlendLayer() = default;
BlendLayer::BlendLayer(BlendLayer&&) noexcept = default;
BlendLayer& BlendLayer::operator=(BlendLayer&&) noexcept = default;
BlendLayer::~BlendLayer() = default;

bool BlendLayer::build(uint32_t width, uint32_t height, const Drawing& draw_last_first) {
    clear();
    if (!scratch_) scratch_ = std::make_unique<BlendLayerScratch>();
    BlendLayerScratch& s = *scratch_;
    s.start(width, height);
    draw_last_first(s);
    if (s.overflow) {
        s.end();
        return false;
    }
    s.finish(*this);
    width_ = width;
    height_ = height;
    return true;
}

void BlendLayer::clear() {
    width_ = height_ = 0;
    runs_.clear();
    colors_.clear();
    groups_.clear();
    steps_.clear();
    replayed_pixels_ = replayed_blends_ = 0;
}

void BlendLayer::apply(Canvas& canvas) const {
    if (canvas.width() != width_ || canvas.height() != height_ || width_ == 0) return;
    uint8_t* base = canvas.pixels().data();
    for (const Run& run : runs_) std::memcpy(base + run.at * 4, &colors_[run.first], run.count * 4);
    kernels().replay_groups(base, groups_, steps_.data());
}

}  // namespace slx::gfx
