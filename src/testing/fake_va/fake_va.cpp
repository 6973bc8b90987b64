// A fake libva for the VA-API tests: the entry points the decoder resolves,
// with libva's published signatures, backed by a record the tests control
// and inspect. Surfaces "decode" to a pattern made from the submitted POC.

#include <va/va.h>
#include <va/va_dec_hevc.h>
#include <va/va_drm.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "testing/fake_va/fake_va_control.hpp"

using slx::test::FakeVaBuffer;
using slx::test::FakeVaControl;

namespace {

// The single control record, reset once on first use; slx_fakeva_control gives tests a pointer to
// this same object.
FakeVaControl& control() {
    static FakeVaControl record = [] {
        FakeVaControl fresh;
        fresh.reset();
        return fresh;
    }();
    return record;
}

// Its address is the display handle that vaGetDisplayDRM returns; the other entry points ignore
// the display they are given.
int display_token;

// A created image and the bytes that vaMapBuffer hands out; the VAImage copy keeps the plane
// layout that fill_image writes by.
struct Image {
    VAImage image{};
    std::vector<uint8_t> bytes;
};

// Objects ids are unique over the library's life, so a stale id never
// names a new object.
uint32_t next_id = 0x100;
// These maps separate live objects from destroyed or unknown ids, so the destroy calls lower the
// live counters only for ids they actually remove, and a repeated destroy changes nothing.
std::map<uint32_t, Image> images;            // by image id
// Leads from an image's buffer id back to its image, which is how vaMapBuffer finds the bytes to
// return.
std::map<uint32_t, uint32_t> image_buffers;  // buffer id -> image id
std::map<uint32_t, bool> buffers;            // live decoder buffers, by id
std::map<uint32_t, bool> configs;
std::map<uint32_t, uint32_t> contexts;  // context id -> config id
std::map<uint32_t, bool> mapped;

// Records the call; the status of a failure set for this call, else success.
VAStatus enter(const char* name, std::vector<int64_t> args) {
    FakeVaControl& c = control();
    c.calls.push_back({name, std::move(args)});
    // The count is taken after this call is recorded, so it includes this call.
    const int nth = static_cast<int>(c.count(name));
    // The first matching failure wins, and a failing call stays recorded.
    for (const auto& failure : c.failures)
        if (failure.call == name && failure.nth == nth) return failure.status;
    return VA_STATUS_SUCCESS;
}

// Counts any use of an id that is not in the surface table, for example a surface already
// destroyed.
void note_surface_use(uint32_t surface) {
    if (!control().surfaces.contains(surface)) ++control().dead_surface_uses;
}

// Copies out the first rendered buffer that is an HEVC picture parameter buffer with enough bytes;
// ids are searched among all created buffers, which vaDestroyBuffer does not remove.
std::optional<VAPictureParameterBufferHEVC> submitted_picture(const std::vector<uint32_t>& rendered) {
    for (uint32_t id : rendered)
        for (const FakeVaBuffer& b : control().created_buffers)
            if (b.id == id && b.type == VAPictureParameterBufferType &&
                b.bytes.size() >= sizeof(VAPictureParameterBufferHEVC)) {
                VAPictureParameterBufferHEVC picture;
                std::memcpy(&picture, b.bytes.data(), sizeof picture);
                return picture;
            }
    return std::nullopt;
}

// Writes a 16-bit sample low byte first.
void store_word(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Writes the surface's pattern into the image, as far as its rows reach.
void fill_image(Image& target, const slx::test::FakeVaSurface& surface, uint32_t width, uint32_t height) {
    const VAImage& im = target.image;
    // P010 samples are 10 bits shifted to the top of a 16-bit word, e.g. 1 023 is stored as
    // 0xFFC0; other formats store one byte per sample.
    const bool ten_bit = im.format.fourcc == VA_FOURCC_P010;
    const int bits = ten_bit ? 10 : 8;
    const uint32_t sample_bytes = ten_bit ? 2 : 1;
    const auto put = [&](size_t at, uint32_t value) {
        // A sample that would end past the buffer is dropped instead of written.
        if (at + sample_bytes > target.bytes.size()) return;
        if (ten_bit) store_word(&target.bytes[at], value << 6);
        else target.bytes[at] = static_cast<uint8_t>(value);
    };
    // The pitch limits the columns as well as the width, so negative pitch padding narrows the
    // filled area instead of running into the next row.
    const uint32_t columns = std::min<uint32_t>(width, im.pitches[0] / sample_bytes);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < columns; ++x)
            put(im.offsets[0] + size_t{y} * im.pitches[0] + x * sample_bytes,
                slx::test::fakeva_luma(surface.poc, x, y, bits));
    // The chroma plane holds interleaved Cb and Cr pairs at half width and half height, e.g. width
    // 6 gives 3 pairs a row.
    const uint32_t pairs = std::min<uint32_t>(width / 2, im.pitches[1] / (2 * sample_bytes));
    for (uint32_t y = 0; y < height / 2; ++y)
        for (uint32_t i = 0; i < pairs; ++i) {
            const size_t at = im.offsets[1] + size_t{y} * im.pitches[1] + 2 * i * sample_bytes;
            put(at, slx::test::fakeva_cb(surface.poc, i, y, bits));
            put(at + sample_bytes, slx::test::fakeva_cr(surface.poc, i, y, bits));
        }
}

}  // namespace

// C linkage keeps this symbol's name unmangled.
extern "C" FakeVaControl* slx_fakeva_control() { return &control(); }

VADisplay vaGetDisplayDRM(int fd) {
    (void)enter("vaGetDisplayDRM", {fd});
    return &display_token;
}

// The version numbers are written even when a failure is scripted for this call.
VAStatus vaInitialize(VADisplay, int* major, int* minor) {
    *major = 1;
    *minor = 17;
    return enter("vaInitialize", {});
}

VAStatus vaTerminate(VADisplay) { return enter("vaTerminate", {}); }

int vaMaxNumEntrypoints(VADisplay) {
    (void)enter("vaMaxNumEntrypoints", {});
    return 4;
}

VAStatus vaQueryConfigEntrypoints(VADisplay, VAProfile profile, VAEntrypoint* list, int* count) {
    if (VAStatus s = enter("vaQueryConfigEntrypoints", {profile})) return s;
    const auto offered = control().entry_points.find(profile);
    *count = 0;
    // A profile with no entry in entry_points yields a count of zero and success.
    if (offered == control().entry_points.end()) return VA_STATUS_SUCCESS;
    for (int e : offered->second) list[(*count)++] = static_cast<VAEntrypoint>(e);
    return VA_STATUS_SUCCESS;
}

VAStatus vaGetConfigAttributes(VADisplay, VAProfile profile, VAEntrypoint entry, VAConfigAttrib* list, int count) {
    if (VAStatus s = enter("vaGetConfigAttributes", {profile, entry, count})) return s;
    // Only the RT format attribute gets a value, the one the test sets; every other requested
    // attribute is reported unsupported.
    for (int i = 0; i < count; ++i)
        list[i].value = list[i].type == VAConfigAttribRTFormat ? control().rt_formats : VA_ATTRIB_NOT_SUPPORTED;
    return VA_STATUS_SUCCESS;
}

VAStatus vaCreateConfig(VADisplay, VAProfile profile, VAEntrypoint entry, VAConfigAttrib* list, int count,
                        VAConfigID* config) {
    // The first attribute's value is recorded as the format, or -1 when none is passed.
    const int64_t format = count > 0 ? list[0].value : -1;
    if (VAStatus s = enter("vaCreateConfig", {profile, entry, format})) return s;
    *config = next_id++;
    configs[*config] = true;
    ++control().live.configs;
    return VA_STATUS_SUCCESS;
}

VAStatus vaDestroyConfig(VADisplay, VAConfigID config) {
    // Destroy calls remove the object even when a failure is scripted, and return that failure
    // afterwards.
    VAStatus s = enter("vaDestroyConfig", {config});
    if (configs.erase(config)) --control().live.configs;
    return s;
}

VAStatus vaCreateSurfaces(VADisplay, unsigned int format, unsigned int width, unsigned int height, VASurfaceID* ids,
                          unsigned int count, VASurfaceAttrib*, unsigned int) {
    if (VAStatus s = enter("vaCreateSurfaces", {format, width, height, count})) return s;
    for (unsigned int i = 0; i < count; ++i) {
        ids[i] = next_id++;
        // Each surface starts undecoded with a POC of 0 until vaEndPicture decodes into it.
        control().surfaces[ids[i]] = {width, height, format, false, 0};
    }
    control().live.surfaces += static_cast<int>(count);
    return VA_STATUS_SUCCESS;
}

VAStatus vaDestroySurfaces(VADisplay, VASurfaceID* ids, int count) {
    VAStatus s = enter("vaDestroySurfaces", {count});
    for (int i = 0; i < count; ++i)
        if (control().surfaces.erase(ids[i])) --control().live.surfaces;
    return s;
}

VAStatus vaCreateContext(VADisplay, VAConfigID config, int width, int height, int flag, VASurfaceID*, int targets,
                         VAContextID* context) {
    // Render targets are counted in the record but not stored or checked.
    if (VAStatus s = enter("vaCreateContext", {config, width, height, flag, targets})) return s;
    *context = next_id++;
    contexts[*context] = config;
    ++control().live.contexts;
    return VA_STATUS_SUCCESS;
}

VAStatus vaDestroyContext(VADisplay, VAContextID context) {
    VAStatus s = enter("vaDestroyContext", {context});
    if (contexts.erase(context)) --control().live.contexts;
    return s;
}

VAStatus vaCreateBuffer(VADisplay, VAContextID context, VABufferType type, unsigned int size, unsigned int elements,
                        void* data, VABufferID* id) {
    if (VAStatus s = enter("vaCreateBuffer", {context, type, size, elements})) return s;
    *id = next_id++;
    FakeVaBuffer copy{*id, type, size, elements, {}};
    if (data) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Keeps size times elements bytes, e.g. 2 elements of 16 bytes keep 32; a buffer created
        // without data keeps none, so submitted_picture never picks it.
        copy.bytes.assign(bytes, bytes + size_t{size} * elements);
    }
    control().created_buffers.push_back(std::move(copy));
    buffers[*id] = true;
    ++control().live.buffers;
    return VA_STATUS_SUCCESS;
}

VAStatus vaDestroyBuffer(VADisplay, VABufferID id) {
    VAStatus s = enter("vaDestroyBuffer", {id});
    if (buffers.erase(id)) --control().live.buffers;
    return s;
}

namespace {
// The picture being built between vaBeginPicture and vaEndPicture; each begin clears the list, so
// buffers from an unfinished picture are dropped.
uint32_t current_target = VA_INVALID_SURFACE;
std::vector<uint32_t> rendered;
}  // namespace

VAStatus vaBeginPicture(VADisplay, VAContextID context, VASurfaceID target) {
    if (VAStatus s = enter("vaBeginPicture", {context, target})) return s;
    note_surface_use(target);
    current_target = target;
    rendered.clear();
    return VA_STATUS_SUCCESS;
}

VAStatus vaRenderPicture(VADisplay, VAContextID context, VABufferID* ids, int count) {
    std::vector<int64_t> args{context};
    for (int i = 0; i < count; ++i) args.push_back(ids[i]);
    if (VAStatus s = enter("vaRenderPicture", args)) return s;
    rendered.insert(rendered.end(), ids, ids + count);
    return VA_STATUS_SUCCESS;
}

VAStatus vaEndPicture(VADisplay, VAContextID context) {
    if (VAStatus s = enter("vaEndPicture", {context})) return s;
    // Every ended picture is recorded, but only one with HEVC picture parameters marks its target
    // decoded.
    control().pictures.push_back({current_target, rendered});
    const auto surface = control().surfaces.find(current_target);
    const auto picture = submitted_picture(rendered);
    if (!picture) return VA_STATUS_SUCCESS;
    // Only reference slots not flagged invalid count as uses, so references to dead surfaces are
    // caught while empty slots are ignored.
    for (const VAPictureHEVC& reference : picture->ReferenceFrames)
        if (!(reference.flags & VA_PICTURE_HEVC_INVALID)) note_surface_use(reference.picture_id);
    if (surface != control().surfaces.end()) {
        surface->second.decoded = true;
        // The POC stored here sets the pattern that vaGetImage later writes.
        surface->second.poc = picture->CurrPic.pic_order_cnt;
    }
    return VA_STATUS_SUCCESS;
}

#ifndef SLX_FAKEVA_WITHOUT_SYNC
// Compiled only when SLX_FAKEVA_WITHOUT_SYNC is not defined; syncing only records the call and
// checks that the surface is live.
VAStatus vaSyncSurface(VADisplay, VASurfaceID surface) {
    if (VAStatus s = enter("vaSyncSurface", {surface})) return s;
    note_surface_use(surface);
    return VA_STATUS_SUCCESS;
}
#endif

int vaMaxNumImageFormats(VADisplay) {
    (void)enter("vaMaxNumImageFormats", {});
    return 8;
}

VAStatus vaQueryImageFormats(VADisplay, VAImageFormat* list, int* count) {
    if (VAStatus s = enter("vaQueryImageFormats", {})) return s;
    *count = 0;
    for (uint32_t fourcc : control().image_fourccs) {
        list[*count] = VAImageFormat{};
        list[*count].fourcc = fourcc;
        list[*count].byte_order = VA_LSB_FIRST;
        list[*count].bits_per_pixel = fourcc == VA_FOURCC_P010 ? 24 : 12;
        ++*count;
    }
    return VA_STATUS_SUCCESS;
}

VAStatus vaCreateImage(VADisplay, VAImageFormat* format, int width, int height, VAImage* out) {
    if (VAStatus s = enter("vaCreateImage", {format->fourcc, width, height})) return s;
    Image made;
    VAImage& im = made.image;
    im.image_id = next_id++;
    im.buf = next_id++;
    im.format = *format;
    im.width = static_cast<uint16_t>(width);
    im.height = static_cast<uint16_t>(height);
    im.num_planes = 2;
    const int sample_bytes = format->fourcc == VA_FOURCC_P010 ? 2 : 1;
    // Both planes share one pitch: width times sample size plus the test's padding, clamped at 0;
    // e.g. P010 at width 100 with padding 8 gives 208.
    const int pitch = std::max(width * sample_bytes + control().pitch_padding, 0);
    im.pitches[0] = im.pitches[1] = static_cast<uint32_t>(pitch);
    im.offsets[0] = 0;
    // Chroma starts after the whole luma plane plus the test's gap and has half the rows; e.g.
    // pitch 208, height 50 and gap 0 put it at 10 400, making 15 600 bytes.
    im.offsets[1] = static_cast<uint32_t>(pitch * height) + control().plane_gap;
    im.data_size = im.offsets[1] + static_cast<uint32_t>(pitch * (height / 2));
    made.bytes.assign(im.data_size, 0);
    *out = im;
    image_buffers[im.buf] = im.image_id;
    images[im.image_id] = std::move(made);
    ++control().live.images;
    return VA_STATUS_SUCCESS;
}

VAStatus vaDestroyImage(VADisplay, VAImageID id) {
    VAStatus s = enter("vaDestroyImage", {id});
    // Destroying an image also drops its buffer id, after which mapping that id fails.
    const auto found = images.find(id);
    if (found != images.end()) {
        image_buffers.erase(found->second.image.buf);
        images.erase(found);
        --control().live.images;
    }
    return s;
}

VAStatus vaGetImage(VADisplay, VASurfaceID surface, int x, int y, unsigned int width, unsigned int height,
                    VAImageID image) {
    if (VAStatus s = enter("vaGetImage", {surface, x, y, width, height, image})) return s;
    note_surface_use(surface);
    const auto found = images.find(image);
    const auto source = control().surfaces.find(surface);
    // Unknown ids fail here, after the surface use has already been checked.
    if (found == images.end() || source == control().surfaces.end()) return VA_STATUS_ERROR_INVALID_PARAMETER;
    // An undecoded surface is still copied, using its initial POC of 0.
    fill_image(found->second, source->second, width, height);
    return VA_STATUS_SUCCESS;
}

VAStatus vaMapBuffer(VADisplay, VABufferID id, void** data) {
    if (VAStatus s = enter("vaMapBuffer", {id})) return s;
    const auto owner = image_buffers.find(id);
    // Only image buffers can be mapped; buffers from vaCreateBuffer give an invalid-buffer error.
    if (owner == image_buffers.end()) return VA_STATUS_ERROR_INVALID_BUFFER;
    *data = images[owner->second].bytes.data();
    mapped[id] = true;
    ++control().live.mappings;
    return VA_STATUS_SUCCESS;
}

VAStatus vaUnmapBuffer(VADisplay, VABufferID id) {
    VAStatus s = enter("vaUnmapBuffer", {id});
    // Only an id still marked as mapped lowers the live count.
    if (mapped.erase(id)) --control().live.mappings;
    return s;
}

const char* vaErrorStr(VAStatus status) {
    (void)enter("vaErrorStr", {status});
    // Every status gets the same text.
    return "the fake driver failed";
}
