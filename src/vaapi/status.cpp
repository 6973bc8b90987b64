/*
 * Success passes through; any other status becomes an invalid error naming the operation and
 * vaErrorStr's text, decoded lossily, null read as empty.
 */
#include "vaapi/status.hpp"

#include <string>

#include "core/utf8.hpp"

namespace slx::vaapi {

MediaResult<void> check_status(const VaEntryPoints& va, const char* operation, VAStatus status) {
    if (status == VA_STATUS_SUCCESS) return {};
    const char* words = va.vaErrorStr(status);
    return std::unexpected(
        MediaError::invalid(std::string("VA-API ") + operation + " failed: " + utf8::decode_lossy(words ? words : "")));
}

}  // namespace slx::vaapi
