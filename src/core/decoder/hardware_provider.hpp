#pragma once

// The host's optional provider of hardware video decoders (VA-API on the
// desktop), shared by the host and every FallbackDecoder on one thread.

#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

namespace slx {

class HardwareVideoProvider {
public:
    virtual ~HardwareVideoProvider() = default;

    // Shown to the user beside the provider's reasons, as in "[VA-API: ...]".
    virtual std::string name() const = 0;
    // Nothing when the provider can decode the track, else the reason.
    virtual std::optional<std::string> probe(const TrackInfo& track) = 0;
    virtual MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track) = 0;
};

}  // namespace slx
