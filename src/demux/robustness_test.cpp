// Every committed media fixture, cut short and with flipped bytes, must give
// errors or less output: never a crash, a hang or an unbounded allocation.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "demux/demuxer.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

constexpr size_t max_fixture_size = 256 * 1024;
constexpr int max_packets = 20000;

// Every prefix up to this length, then every 97th: the headers' cuts are
// where truncation faults sit. SLX_FULL_SWEEPS=1 cuts every prefix up to
// 4 KiB and flips 2,000 copies of each file.
const size_t every_prefix_up_to = test::sweep_size(1024, 4096);
const size_t flips_per_file = test::sweep_size(200, 2000);

std::vector<std::string> media_fixtures() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(test::testdata(""))) {
        if (!entry.is_regular_file() || entry.file_size() > max_fixture_size) continue;
        const auto ext = entry.path().extension().string();
        if (ext == ".sh" || ext == ".py" || ext == ".txt" || ext == ".csv" || ext == ".json" || ext == ".md") continue;
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Opens, reads every packet, seeks and reads again; only the absence of
// crashes and hangs is checked.
void exercise(std::vector<uint8_t> bytes) {
    auto demuxer = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), false);
    if (!demuxer) return;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < max_packets; ++i) {
            auto packet = demuxer->read_packet();
            if (!packet || !*packet) break;
        }
        const int64_t target = demuxer->duration().value_or(1'000'000) / 2;
        if (!demuxer->seek(round == 0 ? target : 0)) return;
    }
}

void damage_and_exercise(const std::string& path) {
    const auto original = test::read_file(path);
    exercise(original);
    for (size_t len = 0; len < original.size(); len += len < every_prefix_up_to ? 1 : 97)
        exercise(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(len)));

    std::mt19937 rng(12345);
    for (size_t i = 0; i < flips_per_file && !original.empty(); ++i) {
        auto damaged = original;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Headers sit at the front: aim half the flips there.
            const size_t span = (rng() % 2) ? std::min<size_t>(damaged.size(), 512) : damaged.size();
            damaged[rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        exercise(std::move(damaged));
    }
}

TEST(Robustness, TruncatedAndBitFlippedFixtures) {
    // Files are independent: spread them over the cores.
    const auto files = media_fixtures();
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < files.size();) damage_and_exercise(files[i]);
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace slx
