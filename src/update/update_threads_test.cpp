/*
 * Tests the updater's check and download threads end to end against a local release, served by a
 * test fetcher that can hold, fail or replace answers and that counts requests. Each test spawns
 * threads and polls the shared status until no Checking, Downloading or Installing state remains.
 * It then checks the resulting state, the user's messages, the request counts and the files on
 * disk. Holding a URL and waiting for a given request count freezes a thread at a known stage, so
 * refusals while busy and cancellation can be observed. The last test drives update::progress
 * directly to check how often it stores progress.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/temp_folder.hpp"
#include "testing/update_release.hpp"
#include "update/update_check.hpp"
#include "update/update_download.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The status once no thread is working, waited for.
UpdateStatus settled(const UpdateCheck& check) {
    // Polls every millisecond with no timeout, so a thread that never leaves a working state hangs
    // the test instead of failing it.
    for (;;) {
        UpdateStatus status = check.status();
        const bool working = std::holds_alternative<UpdateStatus::Checking>(status.state) ||
                             std::holds_alternative<UpdateStatus::Downloading>(status.state) ||
                             std::holds_alternative<UpdateStatus::Installing>(status.state);
        if (!working) return status;
        std::this_thread::sleep_for(1ms);
    }
}

std::string offered_version(const UpdateStatus& status) {
    const auto* available = std::get_if<UpdateStatus::Available>(&status.state);
    // When the status is not an offer, the variant index is reported so a failed comparison shows
    // which state was reached; the index follows UpdateStatus's declared order, for example 7 for
    // Failed.
    if (available == nullptr) return "not an offer (variant " + std::to_string(status.state.index()) + ")";
    // Each alternative of the offer's kind carries a version, so a generic lambda reads it from
    // whichever alternative is held.
    return std::visit([](const auto& offer) { return offer.version.fmt(); }, available->offer.kind);
}

class UpdateThreads : public ::testing::Test {
protected:
    void SetUp() override {
        appimage_ = folder_.path() + "/Solvane.AppImage";
        // The installed program starts as a three-byte file holding "old", so a successful install
        // shows up as its size changing to that of new_program_.
        std::ofstream(appimage_) << "old";
        // 100000 bytes of a repeating pattern, i*13 truncated to 8 bits, so the download is not
        // all zeros; the damaged-download test's "instead of 100000" relies on this count.
        new_program_.assign(100000, 0);
        for (size_t i = 0; i < new_program_.size(); ++i) new_program_[i] = static_cast<uint8_t>(i * 13);
        entry_ = release_.add_file("Solvane.AppImage", new_program_);
        // Offers 1.0.1 for linux-appimage. checker() reports an AppImage install at appimage_, so
        // this offer can be downloaded rather than given as advice.
        release_.publish("1.0.1", {{"linux-appimage", entry_}});
    }

    UpdateCheck checker() { return UpdateCheck(release_.context(InstallKind{InstallKind::Kind::AppImage, appimage_})); }

    // Accepts the offer; the download waits at its first request.
    void start_held_download(const UpdateCheck& check) {
        // The check already made two requests (manifest and signature), so the third is the held
        // file request. Waiting for it ensures the download thread has stored Downloading before
        // the caller reads the status.
        release_.fetcher().hold(entry_.url);
        UpdateDownload::spawn(check);
        release_.fetcher().wait_for_requests(3);
    }

    test::TempFolder folder_;
    test::UpdateRelease release_;
    std::string appimage_;
    std::vector<uint8_t> new_program_;
    FileEntry entry_;
};

TEST_F(UpdateThreads, ACheckFindsTheOfferAndASecondSpawnWaitsForIt) {
    const UpdateCheck check = checker();
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Idle>(check.status().state));
    // A hold with no URL stalls every request, so the first check stays in Checking while the
    // second check, the download and the restore below are tried.
    release_.fetcher().hold();
    check.spawn();
    release_.fetcher().wait_for_requests(1);
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Checking>(check.status().state));
    check.spawn();
    UpdateDownload::spawn(check);
    // Restoring during a running check must not replace Checking.
    check.restore_status();
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Checking>(check.status().state));
    // Releasing lets the single running check finish; the refused second check sent no request.
    release_.fetcher().release();
    EXPECT_EQ(offered_version(settled(check)), "1.0.1");
    // The manifest and its signature, once.
    EXPECT_EQ(release_.fetcher().requests(), 2u);
}

TEST_F(UpdateThreads, CheckOutcomesAndWhatRestoringShowsAfterThem) {
    const UpdateCheck check = checker();
    check.spawn();
    ASSERT_EQ(offered_version(settled(check)), "1.0.1");

    // Each case changes the release, runs a new check over the earlier offer, then checks both the
    // check's own status and what restore_status shows: failures keep the earlier offer
    // restorable, while an up-to-date answer clears it to Idle.
    const struct {
        const char* name;
        std::function<void(test::UpdateRelease&)> change;
        std::string status;
        // What restore_status shows afterwards.
        std::string restored;
    } cases[] = {
        {"unreachable",
         [](test::UpdateRelease& r) {
             // The manifest fetch fails with an Io error, whose text appears verbatim inside the
             // check's failure sentence.
             r.fetcher().fail(std::string(r.manifest_url), UpdateError::io("cannot reach the server: refused"));
         },
         "Couldn't check for updates: cannot reach the server: refused. Check your internet connection and try again.",
         "1.0.1"},
        {"signed by another key",
         [](test::UpdateRelease& r) {
             // A newer manifest is published, but its signature is replaced with one from another
             // signer, so verification refuses it as not made by the release key.
             r.publish("1.0.2", {});
             r.fetcher().serve(std::string(r.manifest_url) + ".asc", test::ReleaseSigner().sign("{}"));
         },
         "Couldn't check for updates: the signature was not made by the release key; nothing was changed. Try again "
         "later; if it keeps happening, download Solvane from updates.test/solvane/latest/.",
         "1.0.1"},
        // Up to date forgets the earlier offer.
        {"up to date", [](test::UpdateRelease& r) { r.publish("1.0.0", {}); }, "up to date 1.0.0", "idle"},
    };
    // The cases run in order on the same check, each starting from the state the previous one
    // left. Up to date comes last because it clears the offer the others expect to restore.
    for (const auto& c : cases) {
        c.change(release_);
        check.spawn();
        const UpdateStatus status = settled(check);
        if (const auto* failed = std::get_if<UpdateStatus::Failed>(&status.state)) {
            EXPECT_EQ(failed->message, c.status) << c.name;
        } else {
            // Any outcome that is not Failed must be UpToDate; the version is prefixed to match
            // the case's expected text.
            ASSERT_TRUE(std::holds_alternative<UpdateStatus::UpToDate>(status.state)) << c.name;
            EXPECT_EQ("up to date " + std::get<UpdateStatus::UpToDate>(status.state).version.fmt(), c.status);
        }
        check.restore_status();
        const UpdateStatus restored = check.status();
        EXPECT_EQ(std::holds_alternative<UpdateStatus::Idle>(restored.state) ? "idle" : offered_version(restored),
                  c.restored)
            << c.name;
    }
}

TEST_F(UpdateThreads, ADownloadReportsItsStagesAndStoresTheAction) {
    const UpdateCheck check = checker();
    check.spawn();
    ASSERT_EQ(offered_version(settled(check)), "1.0.1");
    // After the check's two requests, the download is held at its file request with Downloading{0,
    // total} stored, where total is the entry's 100000 bytes.
    start_held_download(check);
    const UpdateStatus started = check.status();
    const auto* downloading = std::get_if<UpdateStatus::Downloading>(&started.state);
    ASSERT_NE(downloading, nullptr);
    EXPECT_EQ(downloading->done, 0u);
    EXPECT_EQ(downloading->total, new_program_.size());
    // A second accept and a check find the download busy.
    UpdateDownload::spawn(check);
    check.spawn();

    // Held at the file's signature, every byte is in.
    release_.fetcher().hold(entry_.signature_url);
    // The fourth request is the file's signature. Once it arrives, the whole file has been fetched
    // and the thread has moved the status to Installing.
    release_.fetcher().wait_for_requests(4);
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Installing>(check.status().state));
    release_.fetcher().release();

    const UpdateStatus status = settled(check);
    const auto* installed = std::get_if<UpdateStatus::Installed>(&status.state);
    // The Failed message is streamed only when the assertion fails, to show why the install did
    // not happen.
    ASSERT_NE(installed, nullptr) << std::get<UpdateStatus::Failed>(status.state).message;
    EXPECT_EQ(installed->version.fmt(), "1.0.1");
    EXPECT_EQ(installed->released, "2026-12-01");
    // Four requests in all: the manifest, its signature, the file and the file's signature. The
    // refused second download and check added none.
    EXPECT_EQ(release_.fetcher().requests(), 4u);
    const auto action = installed_action(check);
    ASSERT_TRUE(action);
    // The stored action for the user is to restart the replaced AppImage at its path.
    EXPECT_EQ(action->fmt(), ApplyAction{ApplyAction::Restart{appimage_}}.fmt());
    // The program file now has the new program's size, so it was replaced in place.
    EXPECT_EQ(fs::file_size(appimage_), new_program_.size());
}

TEST_F(UpdateThreads, ACancelShowsTheOfferAgainAndTheNextDownloadStartsAfresh) {
    const UpdateCheck check = checker();
    check.spawn();
    ASSERT_EQ(offered_version(settled(check)), "1.0.1");
    start_held_download(check);
    // Cancelling while the file request is held; once the request is released, the thread ends,
    // the offer shows again and no action is stored.
    check.cancel();
    release_.fetcher().release();
    EXPECT_EQ(offered_version(settled(check)), "1.0.1");
    EXPECT_FALSE(installed_action(check));
    // Only the original AppImage remains in the folder, so the cancelled download left no partial
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 1);

    // A new download after a cancel starts from the beginning and runs to Installed.
    UpdateDownload::spawn(check);
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Installed>(settled(check).state));
}

TEST_F(UpdateThreads, AFailedInstallSaysWhereToDownload) {
    const UpdateCheck check = checker();
    check.spawn();
    ASSERT_EQ(offered_version(settled(check)), "1.0.1");
    // The file is served as 10 zero bytes where 100000 are expected, which gives a Damaged error.
    // The message combines the install prefix, the error's own "nothing was changed" and the
    // closing advice with the download page.
    release_.fetcher().serve(entry_.url, std::vector<uint8_t>(10, 0));
    UpdateDownload::spawn(check);
    const UpdateStatus status = settled(check);
    ASSERT_TRUE(std::holds_alternative<UpdateStatus::Failed>(status.state));
    EXPECT_EQ(std::get<UpdateStatus::Failed>(status.state).message,
              "The update wasn't installed: the download is damaged (10 bytes instead of 100000); nothing was "
              "changed. Nothing was changed; you can try again, or download the new version from "
              "updates.test/solvane/latest/.");
    EXPECT_FALSE(installed_action(check));
}

TEST_F(UpdateThreads, AdviceIsNeverDownloaded) {
    // A SystemPackage install receives the same offer as advice only. Spawning a download must
    // leave the offer shown and add no request to the check's two.
    const auto context = release_.context(InstallKind{InstallKind::Kind::SystemPackage, ""});
    const UpdateCheck check(context);
    check.spawn();
    ASSERT_EQ(offered_version(settled(check)), "1.0.1");
    UpdateDownload::spawn(check);
    EXPECT_EQ(offered_version(check.status()), "1.0.1");
    EXPECT_EQ(release_.fetcher().requests(), 2u);
}

TEST_F(UpdateThreads, AThreadThatCannotStartLeavesAFailureAndNothingBusy) {
    auto context = release_.context(InstallKind{InstallKind::Kind::AppImage, appimage_});
    bool refuse = false;
    // The context's thread starter is replaced with one that fails with EAGAIN while refuse is
    // set; otherwise it starts a detached thread as usual.
    context->start_thread = [&](std::function<void()> body) -> std::expected<void, int> {
        if (refuse) return std::unexpected(EAGAIN);
        return update::start_detached(std::move(body));
    };
    const UpdateCheck check(context);
    check.spawn();
    ASSERT_EQ(offered_version(settled(check)), "1.0.1");

    refuse = true;
    const std::string reason = UpdateError::from_errno(EAGAIN).fmt();
    // A download whose thread cannot start stores Failed at once, without polling, with the errno
    // text inside the install sentence.
    UpdateDownload::spawn(check);
    EXPECT_EQ(std::get<UpdateStatus::Failed>(check.status().state).message,
              "The update wasn't installed: " + reason +
                  ". Nothing was changed; you can try again, or download the new version from "
                  "updates.test/solvane/latest/.");
    // The check uses the same starter and fails the same way, but with the check's own wording.
    check.spawn();
    EXPECT_EQ(std::get<UpdateStatus::Failed>(check.status().state).message,
              "Couldn't check for updates: " + reason + ". Check your internet connection and try again.");
    // Not busy: restoring brings the offer back, and the next start works.
    check.restore_status();
    EXPECT_EQ(offered_version(check.status()), "1.0.1");
    refuse = false;
    UpdateDownload::spawn(check);
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Installed>(settled(check).state));
}

// Calls arrive every 16 KiB from 0 to 192 KiB, then at the total. Only values at least 64 KiB
// apart are stored, plus the first call and the final one, which switches the status to
// Installing.
TEST(UpdateProgress, StoresAboutEvery64KiBAndAlwaysTheEnds) {
    auto shared = std::make_shared<update::UpdateShared>();
    shared->status.state = UpdateStatus::Downloading{0, 0};
    const update::UpdateProgress progress = update::progress(shared);
    constexpr uint64_t total = 200 * 1024;
    std::vector<uint64_t> calls;
    // Thirteen calls: 0, 16 KiB, and so on up to 192 KiB, since the next step of 208 KiB passes
    // the total of 200 KiB; the total is appended after the loop.
    for (uint64_t done = 0; done < total; done += 16 * 1024) calls.push_back(done);
    calls.push_back(total);
    std::vector<uint64_t> stored;
    for (const uint64_t done : calls) {
        progress(done, total);
        const auto& state = shared->status.state;
        if (const auto* downloading = std::get_if<UpdateStatus::Downloading>(&state)) {
            // Each distinct Downloading value is recorded once, so skipped calls that leave the
            // stored value unchanged add nothing.
            if (stored.empty() || downloading->done != stored.back()) stored.push_back(downloading->done);
        } else if (std::holds_alternative<UpdateStatus::Installing>(state)) {
            // The call that switched the status to Installing is recorded, and the loop stops
            // there.
            stored.push_back(done);
            break;
        }
    }
    // 192 KiB is stored because it is 64 KiB past 128 KiB; the total of 200 KiB arrives as the
    // switch to Installing.
    const std::vector<uint64_t> expected = {0, 64 * 1024, 128 * 1024, 192 * 1024, total};
    EXPECT_EQ(stored, expected);

    // A status the thread already replaced is left alone.
    shared->status.state = UpdateStatus::Failed{"gone"};
    progress(total, total);
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Failed>(shared->status.state));
    // A zero-length download stays Downloading.
    shared->status.state = UpdateStatus::Downloading{5, 5};
    update::progress(shared)(0, 0);
    EXPECT_TRUE(std::holds_alternative<UpdateStatus::Downloading>(shared->status.state));
}

}  // namespace
}  // namespace slx
