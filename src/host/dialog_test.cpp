/*
 * Drives DialogRecord end to end against fake chooser programs that are put first on PATH, with
 * the session bus aimed at a socket that does not exist. Each fake is a shell script that may
 * sleep for the "delay" file's seconds, prints the "answer" file and exits with the "status"
 * file's number. Helpers record the arguments and open descriptors of every run. The tests compare
 * the results that finish() collects with what zenity or kdialog was given. Further tests cover
 * cover-file sizes and odd files, the save extension, saves through links, failed saves and the
 * scripted fake dialogs.
 */
#include "host/dialog.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "testing/dialog_results.hpp"
#include "testing/fake_file_dialogs.hpp"
#include "testing/fake_programs.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;
using test::just;

// The patterns both choosers receive for the media filter, in the same order as the extension list
// in dialog_bodies.cpp.
const std::string media_patterns =
    "*.mp4 *.m4v *.mkv *.webm *.mka *.mp3 *.mp2 *.flac *.ogg *.oga *.opus *.wav *.m4a *.m4b *.aac *.srt *.vtt *.m3u "
    "*.m3u8 *.pls";

void write_file(const std::string& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A save whose text is the same in every folder.
SaveText fixed(std::string text) {
    // Returns the captured text whatever folder the save passes in.
    return [text = std::move(text)](std::string_view) { return text; };
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Dialogs against fake chooser programs; the portal is out of reach.
class Dialogs : public ::testing::Test {
protected:
    // A fake chooser that prints the "answer" file and exits with the "status" file's number.
    void install(const std::string& program) {
        // "$d" is the script's own folder, where answer, status and delay are written; a missing
        // status file makes the exit status 0.
        test::write_fake_program(programs_.path(), program,
                                 "d=$(dirname \"$0\")\n"
                                 "[ -f \"$d/delay\" ] && sleep \"$(cat \"$d/delay\")\"\n"
                                 "cat \"$d/answer\"\n"
                                 "exit \"$(cat \"$d/status\" 2>/dev/null || echo 0)\"");
    }
    // Rewrites both files every time, so a status from an earlier case never carries over;
    // answer("", 1) is a cancel with no output.
    void answer(std::string_view output, int status = 0) {
        write_file(programs_.path() + "/answer", output);
        write_file(programs_.path() + "/status", std::to_string(status));
    }
    std::vector<Args> runs(const std::string& program) const {
        return test::fake_program_runs(programs_.path(), program);
    }

    std::vector<DialogResult> finish() { return test::finish_dialog(record_); }

    test::TempFolder programs_;
    test::TempFolder files_;
    // PATH holds only the fakes' folder, so any chooser not installed there counts as missing;
    // NoChooserAtAllSaysSo relies on this.
    test::ScopedEnv path_{"PATH", programs_.path().c_str()};
    // An address that cannot connect keeps every test on the command-line choosers.
    test::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/slx-no-bus"};
    DialogRecord record_;
};

TEST_F(Dialogs, EachDialogAsksZenityAndSendsItsResult) {
    install("zenity");
    const std::string cover = files_.path() + "/front.jpg";
    write_file(cover, "JPEG");
    const struct {
        std::function<void(DialogRecord&)> start;
        std::string answer;
        Args args;
        DialogResult result;
    } cases[] = {
        {[](DialogRecord& r) { r.open_media(false); },
         "/m/a.mp3\n/m/b c.flac\n",
         {"--file-selection", "--title=Open", "--multiple", "--separator=\n",
          "--file-filter=Media, subtitles and playlists | " + media_patterns, "--file-filter=All files | *"},
         dialog::Files{{"/m/a.mp3", "/m/b c.flac"}, false}},
        {[](DialogRecord& r) { r.open_media(true); },
         "/m/a.mp3\n",
         {"--file-selection", "--title=Add to the queue", "--multiple", "--separator=\n",
          "--file-filter=Media, subtitles and playlists | " + media_patterns, "--file-filter=All files | *"},
         dialog::Files{{"/m/a.mp3"}, true}},
        {[](DialogRecord& r) { r.add_folder(); },
         "/music/new\n",
         {"--file-selection", "--title=Add a folder to the library", "--directory"},
         dialog::Folder{"/music/new"}},
        {[](DialogRecord& r) { r.import_playlists(); },
         "/p/a.m3u\n/p/b.pls\n",
         {"--file-selection", "--title=Import a playlist", "--multiple", "--separator=\n",
          "--file-filter=Playlists | *.m3u *.m3u8 *.pls"},
         dialog::Files{{"/p/a.m3u", "/p/b.pls"}, true}},
        {[](DialogRecord& r) { r.choose_cover(); },
         cover + "\n",
         {"--file-selection", "--title=Choose a cover picture", "--file-filter=Pictures | *.jpg *.jpeg *.png"},
         dialog::Cover{"front.jpg", {'J', 'P', 'E', 'G'}}},
        {[](DialogRecord& r) { r.save_playlist("list.m3u8", fixed("#EXTM3U\n")); },
         files_.path() + "/list.m3u8\n",
         {"--file-selection", "--title=Save", "--save", "--confirm-overwrite", "--filename=list.m3u8",
          "--file-filter=Playlist | *.m3u8"},
         dialog::Message{"Saved list.m3u8"}},
    };
    // Counts the runs so far; the assert below demands exactly one new zenity run per dialog.
    size_t run = 0;
    for (const auto& c : cases) {
        answer(c.answer);
        c.start(record_);
        // c.args[1] is the title argument, which names the failing case in the output.
        EXPECT_EQ(finish(), just(c.result)) << c.args[1];
        const auto all = runs("zenity");
        ASSERT_EQ(all.size(), ++run);
        EXPECT_EQ(all.back(), c.args);
        // Standard output is our pipe; nothing else of ours reaches the chooser.
        auto fds = test::fake_program_fds(programs_.path(), "zenity");
        // Only stdout is a pipe; stdin and stderr are /dev/null, and after erasing stdout no other
        // descriptor may be listed.
        EXPECT_TRUE(fds["stdout"].starts_with("pipe:"));
        fds.erase("stdout");
        EXPECT_EQ(fds, (std::map<std::string, std::string>{{"0", "/dev/null"}, {"2", "/dev/null"}}));
    }
    // The save case wrote its fixed text to the path the chooser answered.
    EXPECT_EQ(read_text(files_.path() + "/list.m3u8"), "#EXTM3U\n");
}

TEST_F(Dialogs, CancelSendsNothingAndFreesTheDialog) {
    install("zenity");
    // Exit status 1 with no output is a cancel: no result at all, yet the next dialog must still
    // open.
    answer("", 1);
    record_.open_media(false);
    EXPECT_TRUE(finish().empty());
    answer("/m/a.mp3\n");
    record_.add_folder();
    EXPECT_EQ(finish(), just(dialog::Folder{"/m/a.mp3"}));
    EXPECT_EQ(runs("zenity").size(), 2u);
}

TEST_F(Dialogs, OnlyOneChooserAtATime) {
    install("zenity");
    // A 0.3 s delay keeps the first chooser running while three more requests arrive; they are
    // dropped, so there is one run and one result.
    write_file(programs_.path() + "/delay", "0.3");
    answer("/m/a.mp3\n");
    record_.open_media(false);
    record_.open_media(true);
    record_.add_folder();
    record_.save_playlist("x.m3u8", fixed("dropped"));
    EXPECT_EQ(finish(), just(dialog::Files{{"/m/a.mp3"}, false}));
    EXPECT_EQ(runs("zenity").size(), 1u);
}

TEST_F(Dialogs, AnswersKeepPathBytesAndSkipEmptyLines) {
    install("zenity");
    // Empty lines are skipped, and the path bytes come back exactly as the chooser printed them.
    answer("\n/m/caf\xe9.mp3\n\n/m/b.mp3");
    record_.open_media(false);
    EXPECT_EQ(finish(), just(dialog::Files{{"/m/caf\xe9.mp3", "/m/b.mp3"}, false}));
    // An answer made only of empty lines gives no result.
    answer("\n\n");
    record_.open_media(false);
    EXPECT_TRUE(finish().empty());
}

TEST_F(Dialogs, VeryLongAnswerIsCut) {
    install("zenity");
    std::string lines;
    while (lines.size() < (3u << 20)) lines += "/m/" + std::string(100, 'x') + ".mp3\n";
    answer(lines);
    record_.open_media(false);
    // Each result is measured as its paths plus one line feed between each pair, and the total
    // must fit max_chooser_output.
    for (const auto& result : finish()) {
        // The paths and the line feeds between them.
        const auto& paths = std::get<dialog::Files>(result).paths;
        size_t total = paths.size() - 1;
        for (const auto& path : paths) total += path.size();
        EXPECT_LE(total, max_chooser_output);
    }
}

TEST_F(Dialogs, KdialogServesWhenZenityIsMissing) {
    // Only kdialog is installed, so every dialog must be served by it.
    install("kdialog");
    const struct {
        std::function<void(DialogRecord&)> start;
        Args args;
    } cases[] = {
        {[](DialogRecord& r) { r.open_media(false); },
         {"--title", "Open", "--getopenfilename", ".",
          "Media, subtitles and playlists (" + media_patterns + ")|All files (*)", "--multiple", "--separate-output"}},
        {[](DialogRecord& r) { r.add_folder(); },
         {"--title", "Add a folder to the library", "--getexistingdirectory", "."}},
        {[](DialogRecord& r) { r.choose_cover(); },
         {"--title", "Choose a cover picture", "--getopenfilename", ".", "Pictures (*.jpg *.jpeg *.png)"}},
        // A name that looks like an option stays a name.
        {[](DialogRecord& r) { r.save_playlist("--help.pls", fixed("x")); },
         {"--title", "Save", "--getsavefilename", "./--help.pls", "Playlist (*.pls)"}},
    };
    // Every kdialog run is a cancel; only the arguments of each run are checked.
    answer("", 1);
    for (const auto& c : cases) {
        c.start(record_);
        EXPECT_TRUE(finish().empty());
        EXPECT_EQ(runs("kdialog").back(), c.args);
    }
}

TEST_F(Dialogs, NoChooserAtAllSaysSo) {
    // Neither chooser is on PATH and the bus is unreachable, so ask sends no_chooser_message.
    record_.open_media(false);
    EXPECT_EQ(finish(), just(dialog::Message{std::string(dialog::no_chooser_message)}));
}

TEST_F(Dialogs, CoverSizesAndFilesThatAreNotPictures) {
    install("zenity");
    const std::string exact = files_.path() + "/exact.png";
    const std::string over = files_.path() + "/over.png";
    const std::string fifo = files_.path() + "/fifo.png";
    const std::string odd = files_.path() +
                            "/\xff"
                            "cover.png";
    // A picture of exactly max_cover_bytes is accepted, while one byte more is refused with the
    // size message.
    write_file(exact, std::string(dialog::max_cover_bytes, 'x'));
    write_file(over, std::string(dialog::max_cover_bytes + 1, 'x'));
    write_file(odd, "PNG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string too_big = "That picture is bigger than 8 MB. Pick a smaller one, or shrink it first.";

    answer(exact + "\n");
    record_.choose_cover();
    auto results = finish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<dialog::Cover>(results[0]).bytes.size(), dialog::max_cover_bytes);

    answer(over + "\n");
    record_.choose_cover();
    EXPECT_EQ(finish(), just(dialog::Message{too_big}));

    answer(odd + "\n");
    record_.choose_cover();
    // The stray first byte of the name turns into U+FFFD in the name, while the file's bytes stay
    // as they are.
    EXPECT_EQ(finish(), just(dialog::Cover{"\uFFFD"
                                           "cover.png",
                                           {'P', 'N', 'G'}}));

    // A FIFO, a character device, a missing file and a folder each give no result and no message.
    for (const std::string& nothing : {fifo, std::string("/dev/zero"), files_.path() + "/missing.png", files_.path()}) {
        answer(nothing + "\n");
        record_.choose_cover();
        EXPECT_TRUE(finish().empty()) << nothing;
    }
}

// The fake records each request with its kind, add flag, suggested name and the text made for the
// folder "/saved"; its scripted results come out in order, nullopt included.
TEST(FakeFileDialogs, RecordsRequestsAndAnswersInOrder) {
    test::FakeFileDialogs fake;
    FileDialogs& dialogs = fake;
    fake.scripted = {DialogResult(dialog::Files{{"/a"}, true}), std::nullopt};
    dialogs.open_media(true);
    dialogs.choose_cover();
    dialogs.save_playlist("l.m3u8", [](std::string_view folder) { return "in " + std::string(folder); });
    using Request = test::FakeFileDialogs::Request;
    EXPECT_EQ(fake.requests, (std::vector<Request>{{Request::Kind::OpenMedia, true, {}, {}},
                                                   {Request::Kind::ChooseCover, false, {}, {}},
                                                   {Request::Kind::SavePlaylist, false, "l.m3u8", "in /saved"}}));
    EXPECT_EQ(dialogs.take_result(), DialogResult(dialog::Files{{"/a"}, true}));
    EXPECT_EQ(dialogs.take_result(), std::nullopt);
}

TEST(SaveDialog, FilterExtensionFromTheSuggestedName) {
    const struct {
        std::string name, extension;
    } cases[] = {{"list", "m3u8"}, {"list.pls", "pls"}, {"list.", ""}, {"a.b.m3u", "m3u"}, {"", "m3u8"}};
    for (const auto& c : cases) EXPECT_EQ(dialog::save_extension(c.name), c.extension) << c.name;
}

TEST_F(Dialogs, SaveReplacesTheTargetOfALinkAndKeepsItsMode) {
    install("zenity");
    const std::string target = files_.path() + "/real.m3u8";
    const std::string link = files_.path() + "/link.m3u8";
    write_file(target, "old");
    ::chmod(target.c_str(), 0640);
    // The link text is relative, so link_target must join it to the link's folder.
    ASSERT_EQ(::symlink("real.m3u8", link.c_str()), 0);
    answer(link + "\n");
    // The text is made for the folder of the path the readers open.
    record_.save_playlist("link.m3u8", [](std::string_view folder) { return "new in " + std::string(folder); });
    EXPECT_EQ(finish(), just(dialog::Message{"Saved link.m3u8"}));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Here the link and its target share a folder, so the text was made for files_.path().
    EXPECT_EQ(read_text(target), "new in " + files_.path());
}

TEST_F(Dialogs, FailedSaveKeepsTheOldFile) {
    install("zenity");
    const std::string list = files_.path() + "/list.m3u8";
    write_file(list, "old list");
    // Files may not grow past 1 MiB for a moment, so the write fails half-way.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // A 1 MiB limit against a 2 MiB text makes the write fail partway; ignoring SIGXFSZ makes the
    // write return EFBIG ("File too large") instead of the process being killed.
    small.rlim_cur = 1 << 20;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    answer(list + "\n");
    record_.save_playlist("list.m3u8", fixed(std::string(2 << 20, '#')));
    const auto results = finish();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(results, just(dialog::Message{
                           "Couldn't save the file (File too large). Check that the folder is still there and that you "
                           "can write to it, then try again."}));
    // The failed replace leaves the existing list's bytes exactly as they were.
    EXPECT_EQ(read_text(list), "old list");

    // A folder answered as the save path fails with the "Is a directory" error text.
    answer(files_.path() + "\n");
    record_.save_playlist("list.m3u8", fixed("x"));
    const auto folder = finish();
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_TRUE(std::get<dialog::Message>(folder[0]).text.starts_with("Couldn't save the file (Is a directory)."));
}

}  // namespace
}  // namespace slx
