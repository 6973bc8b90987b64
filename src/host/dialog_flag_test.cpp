/*
 * Checks that a DialogRecord opens only one chooser at a time. A GatedChooser holds its first
 * choose call until the test releases it, and every request made meanwhile must be dropped, not
 * queued. The chooser counts its calls under a mutex and signals a condition variable on each
 * change. This lets the test wait until the dialog thread is inside choose before it fires the
 * extra requests. After the release the test waits for the one result and then for the record's
 * open flag to clear, and it checks that a later request reaches the chooser again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/dialog.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;

// A chooser that holds every dialog open until the test lets it answer.
class GatedChooser final : public FileChooser {
public:
    // Counts the call and wakes wait_for_calls before blocking, so the test knows the dialog
    // thread has reached the chooser; each call then waits until let_answer opens the gate, and
    // every call answers the same single path.
    ChooserAnswer choose(const ChooseRequest&) const override {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        return ChooserAnswer::picked({"/m/a.mp3"});
    }
    void let_answer() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits at most 10 s, so a dialog that never starts makes the later checks fail instead of
    // hanging the test.
    void wait_for_calls(int calls) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return calls_ >= calls; });
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int calls_ = 0;
    bool open_ = false;
};

// Polls take_result up to 1000 times, 10 ms apart, so about 10 s, and gives nullopt if nothing
// came.
std::optional<DialogResult> wait_result(DialogRecord& record) {
    for (int i = 0; i < 1000; ++i) {
        if (auto result = record.take_result()) return result;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

TEST(DialogFlag, RequestsWhileADialogIsOpenAreDropped) {
    auto chooser = std::make_shared<GatedChooser>();
    DialogRecord record(chooser);
    record.open_media(false);
    chooser->wait_for_calls(1);
    for (int i = 0; i < 20; ++i) {
        record.open_media(true);
        record.add_folder();
        record.save_playlist("x", [](std::string_view) { return std::string("y"); });
    }
    chooser->let_answer();
    EXPECT_EQ(wait_result(record), DialogResult(dialog::Files{{"/m/a.mp3"}, false}));
    // Waits up to about 10 s for the open flag to drop, because taking the result does not by
    // itself show that the flag is free.
    for (int i = 0; i < 1000 && record.open->load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(record.open->load());
    // One call only: the 60 requests made while the gate was shut (20 rounds of 3) never reached
    // the chooser.
    EXPECT_EQ(chooser->calls(), 1);
    EXPECT_EQ(record.take_result(), std::nullopt);

    // The flag is free again: the next request opens a dialog.
    record.add_folder();
    // GatedChooser answers "/m/a.mp3" to every request, so the folder result carries that path.
    EXPECT_EQ(wait_result(record), DialogResult(dialog::Folder{"/m/a.mp3"}));
    EXPECT_EQ(chooser->calls(), 2);
}

}  // namespace
}  // namespace slx
