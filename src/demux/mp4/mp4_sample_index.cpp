/*
 * Turns a track's "stbl" tables into samples with file offsets, sizes, decode times, durations,
 * composition offsets and key flags. read_sample_tables first creates every entry from "stsz"
 * sizes, "stco" or "co64" chunk offsets and "stsc" runs; "stts", "ctts" and "stss" then annotate
 * those entries by position. Each table's entry count is checked against its bytes up front, which
 * is why entry reads are dereferenced without checks.
 */
#include "demux/mp4/mp4_sample_index.hpp"

#include <algorithm>

#include "core/byte_cursor.hpp"

namespace slx::mp4 {

namespace {

// A table's fields after its 4 bytes of version and flags.
MediaResult<ByteCursor> table_body(const ChildBox& box) {
    ByteCursor cursor(box.payload);
    if (auto skipped = cursor.skip(4); !skipped) return std::unexpected(skipped.error());
    return cursor;
}

// The entry count of a table whose entries take `entry_size` bytes each,
// checked against the bytes that follow it.
MediaResult<uint32_t> entry_count(ByteCursor& cursor, size_t entry_size) {
    auto count = cursor.read_u32();
    if (!count) return count;
    // Dividing instead of multiplying cannot overflow: 20 bytes left with 8-byte entries allow a
    // count of 2 at most.
    if (cursor.remaining() / entry_size < *count) return fail_eof();
    return count;
}

// A table of `count` entries of `entry_size` bytes, all present.
struct Table {
    ByteCursor entries;
    uint32_t count = 0;
};

MediaResult<Table> read_table(const ChildBox& box, size_t entry_size) {
    auto cursor = table_body(box);
    if (!cursor) return std::unexpected(cursor.error());
    auto count = entry_count(*cursor, entry_size);
    if (!count) return std::unexpected(count.error());
    return Table{*cursor, *count};
}

// table_position is the run's place in "stsc", kept so that the later of two runs with the same
// first chunk still wins after sorting.
struct ChunkRun {
    uint32_t first_chunk = 0;
    uint32_t samples_per_chunk = 0;
    size_t table_position = 0;
};

MediaResult<std::vector<ChunkRun>> read_stsc(std::span<const ChildBox> stbl) {
    const ChildBox* stsc = find_child(stbl, fourcc("stsc"));
    if (!stsc) return fail_invalid("stbl without stsc");
    auto table = read_table(*stsc, 12);
    if (!table) return std::unexpected(table.error());
    std::vector<ChunkRun> runs(table->count);
    for (size_t i = 0; i < runs.size(); ++i) {
        // Braced initializers are evaluated in order, so the first chunk is read before the
        // samples per chunk.
        runs[i] = {*table->entries.read_u32(), *table->entries.read_u32(), i};
        (void)table->entries.skip(4);  // sample description index: every sample uses the first entry
    }
    return runs;
}

// Each chunk takes the run listed last among those whose first chunk is at or
// before it. Chunks are visited in increasing order, so the runs sorted by
// first chunk become eligible one after another and the answer only grows.
class RunFinder {
public:
    explicit RunFinder(std::vector<ChunkRun> runs) : runs_(std::move(runs)), order_(runs_) {
        std::stable_sort(order_.begin(), order_.end(),
                         [](const ChunkRun& a, const ChunkRun& b) { return a.first_chunk < b.first_chunk; });
    }

    // Chunks must be passed in non-decreasing order, since eligible_ only moves forward. Example:
    // runs listed with first chunks 1, 5, 3 sort as 1, 3, 5; chunk 3 takes the third run, and
    // chunk 5 keeps it, as the third run is listed after the second.
    const ChunkRun* run_for(uint64_t chunk) {
        for (; eligible_ < order_.size() && order_[eligible_].first_chunk <= chunk; ++eligible_)
            best_ = std::max(best_, order_[eligible_].table_position + 1);
        return best_ == 0 ? nullptr : &runs_[best_ - 1];
    }

private:
    std::vector<ChunkRun> runs_;
    std::vector<ChunkRun> order_;
    size_t eligible_ = 0;
    size_t best_ = 0;  // table position + 1 of the run in force; 0 before chunk 1 is covered
};

// Decode times and durations from "stts"; samples past the table keep the
// final running time and no duration.
MediaResult<void> apply_stts(const ChildBox& stts, std::vector<SampleEntry>& samples) {
    // Example: entries (2, 1000) and (1, 500) over 4 samples give decode times 0, 1000, 2000 and
    // 2500 and durations 1000, 1000 and 500. Runs are clamped to the samples left, so surplus
    // entries change nothing.
    auto table = read_table(stts, 8);
    if (!table) return std::unexpected(table.error());
    int64_t time = 0;
    size_t i = 0;
    for (uint32_t e = 0; e < table->count; ++e) {
        const uint32_t run = *table->entries.read_u32();
        const uint32_t delta = *table->entries.read_u32();
        for (const size_t end = i + std::min<size_t>(run, samples.size() - i); i < end; ++i) {
            samples[i].dts = time;
            samples[i].duration = delta;
            time = sat_add<int64_t>(time, delta);
        }
    }
    for (; i < samples.size(); ++i) samples[i].dts = time;
    return {};
}

MediaResult<void> apply_ctts(const ChildBox& ctts, std::vector<SampleEntry>& samples) {
    auto table = read_table(ctts, 8);
    if (!table) return std::unexpected(table.error());
    size_t i = 0;
    for (uint32_t e = 0; e < table->count; ++e) {
        const uint32_t run = *table->entries.read_u32();
        // The 32-bit field is reinterpreted as signed, so offsets may be negative.
        const auto offset = static_cast<int32_t>(*table->entries.read_u32());
        for (const size_t end = i + std::min<size_t>(run, samples.size() - i); i < end; ++i)
            samples[i].composition_offset = offset;
    }
    return {};
}

MediaResult<void> apply_stss(const ChildBox& stss, std::vector<SampleEntry>& samples) {
    auto table = read_table(stss, 4);
    if (!table) return std::unexpected(table.error());
    // With "stss" present every sample starts as non-key and only listed 1-based numbers within
    // range are marked; 0 and numbers past the end are ignored.
    for (auto& s : samples) s.key = 0;
    for (uint32_t e = 0; e < table->count; ++e) {
        const uint32_t number = *table->entries.read_u32();
        if (number >= 1 && number <= samples.size()) samples[number - 1].key = 1;
    }
    return {};
}

}  // namespace

// Sample numbers of the key samples in ascending order; it must run again after samples are
// appended.
void SampleIndex::rebuild_keyframes() {
    keyframes.clear();
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i].key) keyframes.push_back(i);
}

int64_t SampleIndex::end_ticks() const {
    if (samples.empty()) return 0;
    return sat_add(decode_ticks(samples.back()), int64_t{samples.back().duration});
}

int64_t SampleIndex::total_duration() const {
    int64_t total = 0;
    for (const auto& s : samples) total = sat_add<int64_t>(total, s.duration);
    return total;
}

std::unexpected<MediaError> too_many_samples() { return fail_invalid("too many samples in a track"); }
std::unexpected<MediaError> too_many_file_samples() { return fail_invalid("too many samples in the file"); }

size_t sample_total(std::span<const SampleIndex> indexes) {
    size_t total = 0;
    for (const auto& index : indexes) total += index.samples.size();
    return total;
}

MediaResult<std::vector<SampleEntry>> read_sample_tables(std::span<const ChildBox> stbl, size_t file_room) {
    const ChildBox* stsz = find_child(stbl, fourcc("stsz"));
    // A table without "stsz" yields an empty track rather than an error.
    if (!stsz) return std::vector<SampleEntry>{};
    auto sizes = table_body(*stsz);
    if (!sizes) return std::unexpected(sizes.error());
    auto sample_size = sizes->read_u32();
    if (!sample_size) return std::unexpected(sample_size.error());
    // With per-sample sizes the count is checked against the 4-byte entries, so each later size
    // read succeeds; with a constant size the count is read unchecked.
    auto sample_count = *sample_size == 0 ? entry_count(*sizes, 4) : sizes->read_u32();
    if (!sample_count) return std::unexpected(sample_count.error());
    // Both caps apply before any allocation; file_room is what the tracks already read have left.
    if (*sample_count > max_track_samples) return too_many_samples();
    if (*sample_count > file_room) return too_many_file_samples();

    const ChildBox* co64 = find_child(stbl, fourcc("co64"));
    // "co64" is used whenever present, even alongside "stco".
    const ChildBox* offsets_box = co64 ? co64 : find_child(stbl, fourcc("stco"));
    if (!offsets_box) return fail_invalid("stbl without chunk offsets");
    const size_t offset_width = co64 ? 8 : 4;
    auto offsets = read_table(*offsets_box, offset_width);
    if (!offsets) return std::unexpected(offsets.error());

    auto runs = read_stsc(stbl);
    if (!runs) return std::unexpected(runs.error());
    RunFinder finder(std::move(*runs));

    std::vector<SampleEntry> samples;
    // Only a size table proves that the samples exist; a constant size may
    // claim millions that no chunk carries.
    if (*sample_size == 0) samples.reserve(*sample_count);
    // Samples of a chunk lie back to back from its offset: a chunk at 1000 with sizes 10 and 20
    // yields offsets 1000 and 1010. Chunks past the sample count are never read.
    for (uint64_t chunk = 1; chunk <= offsets->count && samples.size() < *sample_count; ++chunk) {
        const ChunkRun* run = finder.run_for(chunk);
        // No run starts at or before chunk 1, so the first chunk has no sample count.
        if (!run) return fail_invalid("stsc does not cover chunk 1");
        uint64_t offset = offset_width == 8 ? *offsets->entries.read_u64() : *offsets->entries.read_u32();
        for (uint32_t i = 0; i < run->samples_per_chunk && samples.size() < *sample_count; ++i) {
            const uint32_t size = *sample_size != 0 ? *sample_size : *sizes->read_u32();
            samples.push_back({.offset = offset, .size = size});
            offset = sat_add<uint64_t>(offset, size);
        }
    }
    // Too few samples across all chunks is an error, while surplus chunk room simply goes unused.
    if (samples.size() < *sample_count) return fail_invalid("stsz and stsc/stco disagree on sample count");

    // The timing and key tables are optional and only annotate the samples already built.
    if (const ChildBox* stts = find_child(stbl, fourcc("stts")))
        if (auto done = apply_stts(*stts, samples); !done) return std::unexpected(done.error());
    if (const ChildBox* ctts = find_child(stbl, fourcc("ctts")))
        if (auto done = apply_ctts(*ctts, samples); !done) return std::unexpected(done.error());
    if (const ChildBox* stss = find_child(stbl, fourcc("stss")))
        if (auto done = apply_stss(*stss, samples); !done) return std::unexpected(done.error());
    return samples;
}

}  // namespace slx::mp4
