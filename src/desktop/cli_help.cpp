/*
 * Supplies the fixed text that run prints for -h and --help. It is a single raw string literal,
 * returned as a view, with no formatting done at run time.
 */
#include "desktop/cli.hpp"

namespace slx::cli {

// The view points into a string literal, which has static storage, so it stays valid for the whole
// run and callers never own or free it.
std::string_view help_text() {
    // The text starts right after the opening R"( and ends in a line feed because the closing )"
    // stands on a line of its own. Any edit must be made to desktop/help.txt as well, since
    // CliHelp.EqualsTheGoldenFile and CliRun.HelpWinsOverEverythingElse compare the two byte for
    // byte. The ", / search." wording must also stay, because CliHelp.NamesTheKeyThatSearches
    // looks for it.
    return R"(Solvane: a standalone media player for video and music.

USAGE:
    solvane [OPTIONS] [FILE|FOLDER|file:// URI]...

Files open as the queue and the first one plays (subtitle files join the video that is playing, playlist files are imported).
A folder is added to the music library and scanned.

OPTIONS:
    -h, --help                 print this help
    -V, --version              print the version
        --fullscreen           start in full screen
        --window <W>x<H>       initial window size in logical pixels (default 1280x720)
        --no-audio             do not open an audio device (video plays, the clock runs, no sound)
        --no-media-keys        do not register with MPRIS or the system media controls
        --data-dir <DIR>       keep settings, library and queue in DIR (default: the user's data directory)

FOR SCRIPTS AND TESTS:
        --update-manifest <URL>  look for updates in this manifest (an https:// or file:// URL, or a path) instead of the published one
        --update-now           check for an update, install it if there is one and exit (no window); exit status 0 installed,
                               10 up to date, 11 an update this installation cannot apply itself, 1 failed
        --integration <ACTION> add, remove or show (status) the app-menu entry (AppImage; Start menu and file types on Windows) and exit
        --app-services         offer update checks and the app-menu entry even in a scripted run (they are off with --exit-after,
                               --screenshot, --press and --report so tests are not interrupted by their dialogs)
        --exit-after <SEC>     quit after SEC seconds
        --screenshot <PNG>     write the window's picture to PNG (at --screenshot-after, else at exit)
        --screenshot-after <SEC>
        --report <JSON>        write a short report (state, position, frames, audio clock rate) at exit
        --paused               open the first file paused
        --press <SEC>:<KEY>    press a key SEC seconds in (repeatable): a character, or Space, Enter, Escape, Left, Right, Up,
                               Down, Home, End; prefix with ctrl+ or shift+ (for example --press 2:b --press 3.5:ctrl+f)

KEYS:  Space play/pause, F or F11 full screen, B library/player, O open, arrows seek, Up/Down volume, M mute,
       [ ] speed, S A subtitle/audio track, N P next/previous, Q queue, / search. Right-click for the menu.
)";
}

}  // namespace slx::cli
