// One tag save of a file of nearly 256 MiB (the largest edited), FLAC and
// MP4 (ALAC), through the edit job and the host's write into a library
// folder: the whole save's time, the longest single poll of the job and the
// longest write, each of which is what a frame can stall for. Beside it the
// job's edit and read-back of the copy in memory, and what the read-back's
// comparison of the tags adds to it, with a 1 MiB cover to compare. The
// files are made once with ffmpeg (23 minutes of white noise each, about
// 250 MB).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/tag_edit_job.hpp"
#include "demux/demuxer.hpp"
#include "host/file_source.hpp"
#include "host/folder_write.hpp"
#include "host/host_state.hpp"
#include "host/walk.hpp"
#include "tagwrite/read_back.hpp"
#include "testing/core_support.hpp"
#include "testing/temp_folder.hpp"
#include "testing/tool_output.hpp"

namespace slx {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const test::TempFolder& folder() {
    static const test::TempFolder made;
    return made;
}

// The file, made on first use; empty when ffmpeg is missing.
std::string noise_file(const std::string& name, const char* codec) {
    const std::string path = folder().path() + "/" + name;
    if (std::filesystem::exists(path)) return path;
    const auto made = test::tool_output({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "anoisesrc=d=1400:c=white:r=44100", "-ac", "2", "-c:a", codec, path});
    return made ? path : std::string();
}

TagEdit retitle() {
    TagEdit edit;
    edit.title = Edit<std::string>::set("A new title for the benchmark");
    return edit;
}

void save(benchmark::State& state, const std::string& path) {
    if (path.empty()) return state.SkipWithError("ffmpeg could not make the file");
    HostState host(folder().path() + "/data");
    host.roots.emplace(walk::host_key(folder().path()), folder().path());
    const TagEdit edit = retitle();
    double longest_ms = 0;
    double longest_write_ms = 0;
    for (auto _ : state) {
        const auto stamp = storage::stamp_of(path);
        TagResults results = std::make_shared<std::vector<TagResult>>();
        TagEditJob job(std::move(*source::open_file(path)), std::filesystem::path(path).filename(), edit, results, 0,
                       1);
        for (bool done = false; !done;) {
            const auto started = Clock::now();
            done = job.poll() == Poll::Ready;
            longest_ms =
                std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            if (!done) std::this_thread::sleep_for(1ms);
        }
        auto* bytes = std::get_if<std::vector<uint8_t>>(&results->front().outcome);
        if (bytes == nullptr) return state.SkipWithError(std::get<std::string>(results->front().outcome).c_str());
        const auto write_started = Clock::now();
        const uint32_t ticket =
            storage::write_by_key(host, walk::host_key(folder().path()), path, std::move(*bytes), stamp);
        longest_write_ms =
            std::max(longest_write_ms, std::chrono::duration<double, std::milli>(Clock::now() - write_started).count());
        std::optional<FolderWriteOutcome> written;
        while (!(written = storage::take_write_result(host, ticket))) std::this_thread::sleep_for(1ms);
        if (!*written) return state.SkipWithError("the write failed");
    }
    state.counters["longest_poll_ms"] = longest_ms;
    // The host's write is started in the runner's frame.
    state.counters["write_ms"] = longest_write_ms;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// The file in memory with a 1 MiB cover, and its kind; empty when it cannot be had.
std::pair<std::vector<uint8_t>, TagFileKind> covered_file(const std::string& path) {
    if (path.empty()) return {};
    std::vector<uint8_t> bytes = test::read_file(path);
    const auto kind = tagwrite::detect_kind(path, std::span(bytes).first(std::min<size_t>(bytes.size(), 16)));
    if (!kind) return {};
    TagEdit cover;
    cover.cover = Edit<CoverPicture>::set({"image/png", std::vector<uint8_t>(size_t{1} << 20, 0x5A)});
    auto covered = tagwrite::write_tags(*kind, path, bytes, cover);
    return covered ? std::pair(std::move(*covered), *kind) : std::pair<std::vector<uint8_t>, TagFileKind>{};
}

// The job's work without the disk: the tags written into a copy and the
// copy read back, packets, length and tags.
void edit_and_read_back(benchmark::State& state, const std::string& path) {
    const auto [file, kind] = covered_file(path);
    if (file.empty()) return state.SkipWithError("the file could not be made");
    for (auto _ : state) {
        auto edited = tagwrite::edit_and_read_back(kind, path, file, retitle(), 0);
        if (!edited) return state.SkipWithError(edited.error().c_str());
        benchmark::DoNotOptimize(edited->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// What the read-back's tag comparison adds: both copies' tags are read by
// the opens the packet compare makes anyway; this compares them.
void compare_tags(benchmark::State& state, const std::string& path) {
    const auto [file, kind] = covered_file(path);
    if (file.empty()) return state.SkipWithError("the file could not be made");
    const TagEdit edit = retitle();
    auto edited = tagwrite::write_tags(kind, path, file, edit);
    if (!edited) return state.SkipWithError("the tags cannot be written");
    auto before = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(file), true);
    auto after = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(*edited)), true);
    if (!before || !after) return state.SkipWithError("the copies do not open");
    for (auto _ : state) {
        const bool same = tagwrite::reads_as_edited(kind, before->tags(), after->tags(), edit);
        if (!same) return state.SkipWithError("the tags do not read as edited");
        benchmark::DoNotOptimize(same);
    }
}

void BM_SaveFlac(benchmark::State& state) { save(state, noise_file("noise.flac", "flac")); }
void BM_SaveMp4(benchmark::State& state) { save(state, noise_file("noise.m4a", "alac")); }
void BM_EditAndReadBackFlac(benchmark::State& state) { edit_and_read_back(state, noise_file("noise.flac", "flac")); }
void BM_EditAndReadBackMp4(benchmark::State& state) { edit_and_read_back(state, noise_file("noise.m4a", "alac")); }
void BM_CompareTagsFlac(benchmark::State& state) { compare_tags(state, noise_file("noise.flac", "flac")); }
void BM_CompareTagsMp4(benchmark::State& state) { compare_tags(state, noise_file("noise.m4a", "alac")); }

BENCHMARK(BM_SaveFlac)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveMp4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditAndReadBackFlac)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EditAndReadBackMp4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompareTagsFlac)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompareTagsMp4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace slx
