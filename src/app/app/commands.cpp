// The command handler: one match over what the screens, the media controls
// and the host ask for. Each command's work is in the file of its kind
// (seeking, tracks and the loop, volume and speed, the queue, the dialogs);
// here only the dispatch and the commands that are a line or two.

#include <type_traits>

#include "app/app.hpp"

namespace slx {

namespace {

// True when T is any of Ts, by a fold over is_same_v; it lets a group of commands that share one
// handler be routed by a single branch.
template <class T, class... Ts>
constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

}  // namespace

// The branch is picked at compile time from the variant's alternative. Each branch queues a host
// request, edits ui state or calls the command's own handler, and now_us is passed on so that any
// message it shows gets its expiry.
void App::handle_command(HostState& host, const Command& command, int64_t now_us) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The app never opens a file picker itself; it only queues a request in host_requests
            // for the host to act on.
            if constexpr (std::is_same_v<C, cmd::OpenFile>) {
                host_requests.emplace_back(host_request::OpenMedia{});
            } else if constexpr (std::is_same_v<C, cmd::AddFilesToQueue>) {
                host_requests.emplace_back(host_request::AddMedia{});
            } else if constexpr (std::is_same_v<C, cmd::Quit>) {
                // Quit is dropped until first_frame_done is set, so a Quit that arrives before the
                // first frame leaves host_requests empty.
                if (first_frame_done) host_requests.emplace_back(host_request::Quit{});
            } else if constexpr (std::is_same_v<C, cmd::PlayPause>) {
                play_pause(host, now_us);
            } else if constexpr (std::is_same_v<C, cmd::SeekBy>) {
                seek_by(c.ms, now_us);
            } else if constexpr (std::is_same_v<C, cmd::SeekToFraction>) {
                seek_to_fraction(c.fraction);
            } else if constexpr (std::is_same_v<C, cmd::JumpToStart>) {
                // Without a session there is nothing to seek; seek(0) goes straight to the start,
                // with none of the clamping that SeekTo gets.
                if (playback_.session) playback_.session->seek(0);
            } else if constexpr (std::is_same_v<C, cmd::JumpToEnd>) {
                jump_to_end();
            } else if constexpr (std::is_same_v<C, cmd::SeekTo>) {
                // seek_clamped holds the target in range: the tests show the int64 extremes
                // landing at 0 and at one millisecond before the end.
                if (playback_.session) seek_clamped(c.us);
            } else if constexpr (std::is_same_v<C, cmd::FrameStep>) {
                frame_step_request(c.direction, now_us);
            } else if constexpr (std::is_same_v<C, cmd::ChapterStep>) {
                step_chapter(c.direction, now_us);
            } else if constexpr (std::is_same_v<C, cmd::VolumeStep>) {
                step_volume(c.percent, now_us);
            } else if constexpr (std::is_same_v<C, cmd::SetVolume>) {
                set_volume_level(c.level);
            } else if constexpr (std::is_same_v<C, cmd::ToggleMute>) {
                toggle_mute(now_us);
            } else if constexpr (std::is_same_v<C, cmd::ToggleFullscreen>) {
                // The app keeps its own flag and passes the new value to the host through
                // fullscreen_request.
                fullscreen = !fullscreen;
                host.fullscreen_request = fullscreen;
            } else if constexpr (std::is_same_v<C, cmd::SpeedStep>) {
                // The step is taken from the current speed, cast to float; set_speed then keeps
                // the result in range.
                set_speed(now_us, ui::speed_step(c.steps, static_cast<float>(playback_.speed)));
            } else if constexpr (std::is_same_v<C, cmd::SetSpeed>) {
                set_speed(now_us, c.factor);
            } else if constexpr (std::is_same_v<C, cmd::SpeedNormal>) {
                set_speed(now_us, 1.0);
            } else if constexpr (std::is_same_v<C, cmd::NextAudioTrack>) {
                next_audio_track(now_us);
            } else if constexpr (std::is_same_v<C, cmd::NextSubtitles>) {
                next_subtitles(now_us);
            } else if constexpr (std::is_same_v<C, cmd::SelectAudioTrack>) {
                // The name is looked up before the switch. An id that is no track gives an empty
                // name, as the test's bare "Audio: " shows.
                select_audio_track(c.id, audio_track_name(c.id), now_us);
            } else if constexpr (std::is_same_v<C, cmd::SelectSubtitles>) {
                // An empty id turns subtitles off; value_or(0) only fills an id that is not used
                // in that case.
                select_subtitle_track(c.id.has_value(), c.id.value_or(0), now_us);
            } else if constexpr (std::is_same_v<C, cmd::LoopMark>) {
                // LoopMark cycles through three steps: it sets A if A is unset, else sets B if B
                // is unset, and otherwise clears both.
                if (!playback_.loop_a) {
                    set_loop_point(true, now_us);
                } else if (!playback_.loop_b) {
                    set_loop_point(false, now_us);
                } else {
                    clear_ab_loop(now_us);
                }
            } else if constexpr (std::is_same_v<C, cmd::LoopSetStart>) {
                set_loop_point(true, now_us);
            } else if constexpr (std::is_same_v<C, cmd::LoopSetEnd>) {
                set_loop_point(false, now_us);
            } else if constexpr (std::is_same_v<C, cmd::LoopClear>) {
                clear_ab_loop(now_us);
            } else if constexpr (is_one_of<C, cmd::Next, cmd::Previous, cmd::CycleRepeat, cmd::ToggleShuffle,
                                           cmd::PlayQueueEntry, cmd::RemoveQueueEntry, cmd::MoveQueueEntry,
                                           cmd::ClearQueue>) {
                // The whole command is passed on, and queue_command matches it again to find which
                // queue action is wanted.
                queue_command(host, command, now_us);
            } else if constexpr (std::is_same_v<C, cmd::ShowQueue>) {
                // When the library face is shown, the queue opens as its Queue section; otherwise
                // it opens as a menu over the player.
                if (library_shown()) {
                    ui.lib.show_section(ui, LibSection::Queue);
                } else {
                    ui.open_queue_menu(now_playing);
                }
            } else if constexpr (std::is_same_v<C, cmd::SetLibraryMode>) {
                set_face(c.library ? LibFace::Library : LibFace::Player);
            } else if constexpr (std::is_same_v<C, cmd::ToggleLibrary>) {
                set_face(ui.lib.face == LibFace::Library ? LibFace::Player : LibFace::Library);
            } else if constexpr (std::is_same_v<C, cmd::ShowSection>) {
                // section arrives as a raw number; values above About are dropped instead of being
                // cast to a LibSection that does not exist.
                if (c.section <= uint8_t(LibSection::About)) ui.lib.show_section(ui, LibSection(c.section));
            } else if constexpr (std::is_same_v<C, cmd::ToggleVisualizer>) {
                ui.lib.toggle_visualizer(ui, now_playing, library);
            } else if constexpr (std::is_same_v<C, cmd::OpenLibraryItem>) {
                // kind is checked the same way: only values up to Playlist become an OpenItemKind.
                if (c.kind <= uint32_t(OpenItemKind::Playlist)) ui.lib.open_item(ui, OpenItemKind(c.kind), c.id);
            } else if constexpr (std::is_same_v<C, cmd::GoBack>) {
                ui.lib.go_back(ui, now_playing, library);
            } else if constexpr (std::is_same_v<C, cmd::ShowHelp>) {
                ui.toggle_help();
            } else if constexpr (std::is_same_v<C, cmd::OpenAudioSettings>) {
                ui.open_audio_panel();
            } else if constexpr (std::is_same_v<C, cmd::ToggleFavorite>) {
                // Favourites are the library's; an entry from elsewhere has none.
                const QueueEntry* entry = playback_.queue.current();
                // With no current entry, or an entry that has no library_id, the message is shown.
                // Otherwise the library command carries the entry's library id, with zeros in its
                // other fields.
                if (!entry || !entry->library_id) {
                    show_message("Only what is in your library can be a favorite", now_us);
                } else {
                    library_command(host, {LibraryCommandTag::ToggleFavorite, 0, 0, *entry->library_id, 0, 0}, now_us);
                }
            } else if constexpr (is_one_of<C, cmd::SetCrossfade, cmd::SetCrossfadeSecs, cmd::SetAutoLevel,
                                           cmd::SetTargetLufs, cmd::SetLevelMode>) {
                // The audio settings are routed as one group; audio_setting_command matches the
                // command again, sets the value and names it.
                audio_setting_command(host, command, now_us);
            } else if constexpr (std::is_same_v<C, cmd::ApplySetting>) {
                apply_setting(host, c.button, now_us);
            } else if constexpr (std::is_same_v<C, cmd::ToggleDialogRow>) {
                toggle_dialog_row(host, c.row, now_us);
            } else if constexpr (std::is_same_v<C, cmd::CloseDialog>) {
                close_dialog(host);
            } else if constexpr (std::is_same_v<C, cmd::DialogBack>) {
                dialog_back();
            } else if constexpr (std::is_same_v<C, cmd::BackToSettings>) {
                return_from_audio_panel();
            } else if constexpr (std::is_same_v<C, cmd::OpenSettings>) {
                open_settings();
            } else if constexpr (std::is_same_v<C, cmd::TypeText>) {
                text_entry_type(c.code_point);
            } else if constexpr (std::is_same_v<C, cmd::EraseText>) {
                text_entry_backspace();
            } else if constexpr (std::is_same_v<C, cmd::Library>) {
                library_command(host, c.command, now_us);
            } else if constexpr (std::is_same_v<C, cmd::CheckForUpdates>) {
                check_for_updates_now(host);
                // The dialog is rebuilt after the check, so it shows whatever state the check has
                // just changed.
                rebuild_dialog();
            } else {
                // Only ToggleAppMenuEntry is left at this point. Adding an alternative to Command
                // without a branch above trips this assert at compile time.
                static_assert(std::is_same_v<C, cmd::ToggleAppMenuEntry>);
                set_app_menu_entry(host, now_us);
            }
        },
        command);
}

}  // namespace slx
