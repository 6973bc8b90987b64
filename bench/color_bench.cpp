// Colour conversion of one 1920x1080 frame to RGBA: single-threaded, in bands
// on a pool, and libswscale's sws_scale on the same frame for comparison.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "core/picture/band_runner.hpp"
#include "core/picture/color.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace slx;

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;

VideoFrame make_frame(PixelFormat format) {
    // A 10-bit sample takes two bytes and an 8-bit one takes one.
    const size_t sample = format == PixelFormat::Yuv420p10 ? 2 : 1;
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    frame.matrix = ColorMatrix::Bt709;
    std::mt19937 rng(1);
    for (size_t plane = 0; plane < 3; ++plane) {
        // Chroma planes are half size in each direction: 960 x 540 beside the 1920 x 1080 luma
        // plane.
        const size_t w = plane == 0 ? width : width / 2;
        const size_t h = plane == 0 ? height : height / 2;
        frame.strides[plane] = w * sample;
        frame.planes[plane].resize(w * h * sample);
        for (size_t i = 0; i < w * h; ++i) {
            // The generator has a fixed seed, so every run gets the same samples, each in 16..235.
            const uint32_t value = 16 + rng() % 220;
            if (sample == 1) {
                frame.planes[plane].bytes()[i] = static_cast<uint8_t>(value);
            } else {
                // The 10-bit sample is value × 4, stored low byte first: value 200 gives 800, so
                // the low byte is 32 and the high byte is 3.
                frame.planes[plane].bytes()[2 * i] = static_cast<uint8_t>(value << 2);
                frame.planes[plane].bytes()[2 * i + 1] = static_cast<uint8_t>(value >> 6);
            }
        }
    }
    return frame;
}

// A plain pool standing in for the program's worker pool: the caller and
// workers - 1 threads take indices from a counter.
class BenchPool final : public par::PoolHook {
public:
    // The calling thread counts as the first worker, so only workers - 1 threads are started; they
    // are detached and loop forever.
    explicit BenchPool(size_t workers) : workers_(workers) {
        for (size_t i = 1; i < workers; ++i) std::thread([this] { serve(); }).detach();
    }

    size_t workers() const override { return workers_; }

    // Publishes the job under the lock and bumps the generation so that sleeping workers see
    // something new. The caller then works on the job too and waits until all n indices are done.
    void run_jobs(size_t n, par::JobBody body) override {
        // The job is held by a shared pointer so that a worker that picked it up late still owns
        // it after current_ is reset. That worker's fetch_add then yields an index of at least n,
        // so it runs nothing.
        const auto job = std::make_shared<Job>(body, n);
        {
            std::lock_guard lock(mutex_);
            current_ = job;
            ++generation_;
        }
        wake_.notify_all();
        run(*job);
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return job->done.load() == n; });
        current_.reset();
    }

private:
    struct Job {
        Job(par::JobBody b, size_t count) : body(b), n(count) {}
        par::JobBody body;
        size_t n;
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
    };

    void run(Job& job) {
        // fetch_add hands out each index exactly once across all threads.
        for (size_t i; (i = job.next.fetch_add(1)) < job.n;) {
            job.body(i);
            // Only the thread that completes the last index wakes the caller. Notifying under the
            // mutex keeps the wake-up from landing between the caller's predicate check and its
            // wait.
            if (job.done.fetch_add(1) + 1 == job.n) {
                std::lock_guard lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    void serve() {
        uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                // Waits for a generation it has not yet served; if several jobs were posted
                // meanwhile, only the current one is picked up.
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                job = current_;
            }
            // current_ may already have been reset by the time a worker wakes.
            if (job) run(*job);
        }
    }

    size_t workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::shared_ptr<Job> current_;
    uint64_t generation_ = 0;
};

size_t pool_workers() {
    const unsigned n = std::thread::hardware_concurrency();
    // A hardware count of 0 means the count is unknown and gives 2; any other count is clamped to
    // 2..8, so 16 threads give 8 and 1 gives 2.
    return n == 0 ? 2 : std::clamp<size_t>(n, 2, 8);
}

void ensure_pool() {
    // Registered once and never destroyed, as in the program.
    static BenchPool* pool = new BenchPool(pool_workers());
    // Called on every pooled run, always with the pool built on the first call.
    par::install_pool(*pool);
}

void single_threaded(benchmark::State& state, PixelFormat format) {
    const auto frame = make_frame(format);
    std::vector<uint8_t> out(size_t{width} * height * 4);
    for (auto _ : state) {
        // Rows 0 to height in one call, so the whole frame is converted on this thread.
        if (!color::convert_rows(frame, out, 0, height)) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Items are pixels: 1920 × 1080 = 2,073,600 per iteration.
    state.SetItemsProcessed(state.iterations() * width * height);
}

void pooled(benchmark::State& state, PixelFormat format) {
    ensure_pool();
    const auto frame = make_frame(format);
    std::vector<uint8_t> out(size_t{width} * height * 4);
    for (auto _ : state) {
        if (!color::frame_to_rgba(frame, out)) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["workers"] = static_cast<double>(par::workers());
}

void swscale(benchmark::State& state, PixelFormat format) {
    const auto frame = make_frame(format);
    // The 10-bit planes were written low byte first, which matches the little-endian FFmpeg
    // format.
    const AVPixelFormat source = format == PixelFormat::Yuv420p10 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    // Input and output have the same size, so the context converts colour without resizing.
    SwsContext* context =
        sws_getContext(width, height, source, width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out(size_t{width} * height * 4);
    const uint8_t* planes[3] = {frame.planes[0].data(), frame.planes[1].data(), frame.planes[2].data()};
    const int strides[3] = {static_cast<int>(frame.strides[0]), static_cast<int>(frame.strides[1]),
                            static_cast<int>(frame.strides[2])};
    uint8_t* dst[1] = {out.data()};
    // Each RGBA row is 1920 × 4 = 7680 bytes.
    const int dst_stride[1] = {static_cast<int>(width * 4)};
    for (auto _ : state) {
        sws_scale(context, planes, strides, 0, height, dst, dst_stride);
        benchmark::DoNotOptimize(out.data());
    }
    // The context is made once outside the timed loop and freed after it.
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK_CAPTURE(single_threaded, Yuv420p8, PixelFormat::Yuv420p8)->Unit(benchmark::kMillisecond);
// Uses wall-clock time, since much of the work runs on the pool's other threads.
BENCHMARK_CAPTURE(pooled, Yuv420p8, PixelFormat::Yuv420p8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(swscale, Yuv420p8, PixelFormat::Yuv420p8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(single_threaded, Yuv420p10, PixelFormat::Yuv420p10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pooled, Yuv420p10, PixelFormat::Yuv420p10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(swscale, Yuv420p10, PixelFormat::Yuv420p10)->Unit(benchmark::kMillisecond);

}  // namespace
