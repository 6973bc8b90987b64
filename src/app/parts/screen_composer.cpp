// Drawing a frame only when something visible changed: the background layer
// when the picture or what it shows changed, the screen over a copy of it,
// and nothing over a playing video that nothing covers.

#include "app/parts/screen_composer.hpp"

#include <algorithm>
#include <utility>

#include "library/library.hpp"
#include "ui/gfx/background.hpp"
#include "ui/player/draw_player.hpp"

namespace slx {

namespace {

// The shown time changes in steps of this while the controls are up, and
// in the longer steps on the library face, whose times show seconds only.
constexpr int64_t player_position_step_us = 50'000;
constexpr int64_t library_position_step_us = 250'000;
constexpr float controls_shown_above = 0.01f;
constexpr float controls_hidden_at = 0.005f;

// The position as the screen shows it, so a running clock alone redraws
// only when the shown time changes.
int64_t shown_position(int64_t position, float controls_visibility, bool library_shown) {
    if (library_shown) return position - position % library_position_step_us;
    if (controls_visibility <= controls_shown_above) return 0;
    return position - position % player_position_step_us;
}

gfx::BackdropSection backdrop_section(LibSection section) {
    switch (section) {
        case LibSection::NowPlaying: return gfx::BackdropSection::NowPlaying;
        case LibSection::Visualizer: return gfx::BackdropSection::Visualizer;
        default: return gfx::BackdropSection::Other;
    }
}

// A playing video with nothing at all drawn over it.
bool picture_alone(const UiState& ui, const NowPlaying& np) {
    return np.state == PlaybackState::Playing && np.has_video && !np.error_text && np.cues.empty() && !np.dialog &&
           !ui.overlay_open() && ui.drag == DragState::None && !ui.file_hover && !ui.toast &&
           ui.controls_visibility <= controls_hidden_at;
}

// Whether the drawn record is `now` with its position shown as `shown`;
// compared in place, since most frames draw nothing and a copy of the
// record would cost each of them its texts and rows.
bool shows(NowPlaying& drawn, const NowPlaying& now, int64_t shown) {
    if (drawn.position != shown) return false;
    drawn.position = now.position;
    const bool same = drawn == now;
    drawn.position = shown;
    return same;
}

}  // namespace

void ScreenComposer::redraw_all() {
    layer_redraw_ = true;
    full_redraw_ = true;
}

void ScreenComposer::draw_step(HostState& host, UiState& ui, const NowPlaying& now_playing, int64_t frame_time_us,
                               uint64_t library_changes, const LibDrawContext& library_face,
                               const VisualizerPicture& visualizer) {
    const uint32_t width = std::max<uint32_t>(host.width, 1);
    const uint32_t height = std::max<uint32_t>(host.height, 1);
    if (width != frame_canvas_.width() || height != frame_canvas_.height()) {
        frame_canvas_.resize(width, height);
        redraw_all();
    }
    ui.set_viewport(width, height, host.scale);
    const bool ui_asks = ui.tick(frame_time_us, now_playing);

    const bool media_present = now_playing.state != PlaybackState::Idle;
    if (ui.lib.start_face == media_present) {
        ui.lib.start_face = !media_present;
        ui.redraw = true;
    }
    const LibUi& lib = ui.lib;
    const bool library_shown = lib.face == LibFace::Library || !media_present;
    const gfx::BackdropSection section = backdrop_section(lib.section);
    const bool item_open = lib.open.kind != OpenItemKind::None;
    const bool motion = !ui.reduce_motion;
    const LayerInputs inputs{media_present,
                             library_shown,
                             {uint8_t(section), uint8_t(item_open), uint8_t(motion)},
                             visualizer.frame_count,
                             visualizer.canvas_generation};
    if (layer_inputs_ != inputs) {
        layer_inputs_ = inputs;
        layer_redraw_ = true;
    }

    const Picture& picture = host.picture;
    const bool new_picture = !layer_picture_ || layer_picture_->generation != picture.serial;
    const bool layer_drawn = new_picture || layer_redraw_;
    // The screen drawn over the layer; a changed layer then goes straight
    // into the frame, and the layer canvas is brought up to date only when
    // a later frame needs it unchanged.
    const bool drawn_over = library_shown || !picture_alone(ui, now_playing);
    const auto draw_layer = [&](Canvas& target) {
        // While every layer goes straight into the frame, the layer canvas
        // is never read: it takes the window's size when first drawn into.
        if (target.width() != width || target.height() != height) target.resize(width, height);
        gfx::PictureView view;
        if (picture.width != 0) view = {picture.rgba, picture.width, picture.height};
        if (library_shown) {
            gfx::draw_library_backdrop(target, section, item_open, motion, visualizer.view);
        } else {
            gfx::draw_video_layer(target, width, height, static_cast<uint8_t>(now_playing.state), view);
        }
    };
    if (layer_drawn) {
        draw_layer(drawn_over ? frame_canvas_ : layer_canvas_);
        layer_stale_ = drawn_over;
        layer_picture_ = LayerPicture{picture.serial, picture.width, picture.height};
        layer_redraw_ = false;
    }

    const int64_t shown = shown_position(now_playing.position, ui.controls_visibility, library_shown);
    const uint64_t art_version = library_face.library.thumbs.generation();
    const bool library_moved =
        library_shown && (drawn_library_version_ != library_changes || drawn_art_version_ != art_version);
    if (published_ && shows(*published_, now_playing, shown) && !layer_drawn && !ui_asks && !library_moved &&
        !full_redraw_)
        return;

    full_redraw_ = false;
    published_ = now_playing;
    published_->position = shown;
    drawn_library_version_ = library_changes;
    drawn_art_version_ = art_version;
    if (!layer_drawn && layer_stale_) {
        draw_layer(layer_canvas_);
        layer_stale_ = false;
    }
    const Canvas* finished = &layer_canvas_;
    if (drawn_over) {
        if (!layer_drawn) std::ranges::copy(layer_canvas_.pixels(), frame_canvas_.pixels().begin());
        if (library_shown) {
            LibDrawContext face = library_face;
            face.visualizer_behind =
                gfx::library_backdrop_shows_visualizer(section, item_open, motion, visualizer.view);
            lib_ui::draw(ui, frame_canvas_, *published_, face);
        } else {
            ui::draw_player(ui, frame_canvas_, *published_);
        }
        finished = &frame_canvas_;
    }

    // A 0-sized window has 1 x 1 canvases, which are not handed over.
    if (finished->pixels().size() != size_t{host.width} * host.height * 4) return;
    if (host.capture) host.capture_buffer.assign(finished->pixels().begin(), finished->pixels().end());
    ++host.frames_presented;
    if (host.frame_sink) (*host.frame_sink)(finished->pixels(), host.width, host.height);
}

}  // namespace slx
