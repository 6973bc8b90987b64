// Which face the window shows, the library's or the player's, and what the
// library face is handed to draw.

#include "app/app.hpp"

namespace slx {

bool App::library_shown() const { return ui.lib.face == LibFace::Library || now_playing.state == PlaybackState::Idle; }

void App::set_face(LibFace face) {
    ui.lib.set_mode(ui, face);
    composer_.redraw_all();
}

std::optional<LibJobProgress> App::library_job_progress() const {
    const LibraryWork& work = library_work;
    if (work.scan.phase != ScanPhase::Idle)
        return LibJobProgress{LibJobProgress::Kind::Scanning, work.scan.merged, work.scan.total};
    if (work.posters) return LibJobProgress{LibJobProgress::Kind::Posters, work.posters->done, work.posters->queued};
    if (work.loudness)
        return LibJobProgress{LibJobProgress::Kind::Measuring, work.loudness->done, work.loudness->queued};
    return std::nullopt;
}

}  // namespace slx
