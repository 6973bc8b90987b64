#pragma once

// Reading a play-list file handed to the App: the whole file, at most 8 MiB,
// as a job on the App's file job list that appends one read to a shared list
// the library step takes whole.

#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "library/scanner/read_jobs.hpp"
#include "player/jobs.hpp"

namespace slx {

struct PlaylistRead {
    std::string name;  // the list file's name as the opener gave it
    std::string path;  // what its relative entries are resolved against
    MediaResult<std::vector<uint8_t>> outcome;
};

using PlaylistReads = std::shared_ptr<std::vector<PlaylistRead>>;

class FileHeadJob final : public Job {
public:
    static constexpr uint64_t limit_bytes = uint64_t{8} << 20;

    FileHeadJob(std::unique_ptr<MediaSource> source, std::string name, std::string path, PlaylistReads results)
        : read_(scan::read_head(std::move(source), limit_bytes)),
          name_(std::move(name)),
          path_(std::move(path)),
          results_(std::move(results)) {}
    Poll poll() override {
        auto done = read_.poll();
        if (!done) return Poll::Pending;
        results_->push_back({std::move(name_), std::move(path_), std::move(*done)});
        return Poll::Ready;
    }

private:
    scan::HeadRead read_;
    std::string name_;
    std::string path_;
    PlaylistReads results_;
};

}  // namespace slx
