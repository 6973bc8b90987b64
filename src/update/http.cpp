/*
 * Performs one HTTPS GET through a libcurl function table and feeds the response to a BodySink.
 * HttpFetcher::get checks the scheme, then get_over creates an easy handle, configures it from the
 * HttpAgent and installs two callbacks that share one Transfer record. on_header passes the
 * announced length of a 2xx response to the sink, and on_body passes each piece of the body. An
 * HTTP error status becomes HttpStatus; any other failure becomes Io with libcurl's detail text.
 * fetch_capped builds a sink that collects the body up to a limit.
 */
#include "update/http.hpp"

#include "update/curl_api_impl.hpp"
#include "update/http_impl.hpp"

namespace slx::update {
namespace {

// Passed to both callbacks as their user pointer; it lives on get_over's stack until
// curl_easy_perform returns.
struct Transfer {
    const curl::Api* curl;
    const BodySink* sink;
    CURL* handle;
};

// At the end of the final response's head, before any body byte: the
// announced length goes to the sink, which may refuse it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    // libcurl calls this once per header line, including the bare CRLF that ends each response's
    // head, and redirects produce several heads.
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const bool end_of_head = bytes == 2 && data[0] == '\r' && data[1] == '\n';
    if (!end_of_head || !transfer.sink->length) return bytes;
    long status = 0;
    curl_off_t length = -1;
    transfer.curl->curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // A head that is not 2xx, such as a redirect, is skipped, so its length never reaches the
    // sink.
    if (status < 200 || status > 299) return bytes;
    // A length of -1 means none was announced, and in that case the sink is not asked.
    if (transfer.curl->curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0 && !transfer.sink->length(static_cast<uint64_t>(length))) {
        // Answering a count other than bytes makes libcurl abort the transfer.
        return 0;
    }
    return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // CURL_WRITEFUNC_ERROR aborts the transfer as soon as the sink refuses a piece.
    if (!transfer.sink->piece(std::span(reinterpret_cast<const uint8_t*>(data), bytes))) return CURL_WRITEFUNC_ERROR;
    return bytes;
}

// Cleans up the handle on every return path of get_over.
struct EasyHandle {
    explicit EasyHandle(const curl::Api& curl) : curl(curl), handle(curl.curl_easy_init()) {}
    ~EasyHandle() { curl.curl_easy_cleanup(handle); }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;

    const curl::Api& curl;
    CURL* handle;
};

// Only https is allowed, both for the first URL and for every redirect. FAILONERROR makes a status
// of 400 or more end the transfer as CURLE_HTTP_RETURNED_ERROR. A speed below 1 byte per second
// for stall_timeout seconds aborts the transfer. NOSIGNAL keeps libcurl from using signals for
// timeouts, so threads can make requests.
void configure(const curl::Api& curl, CURL* handle, const HttpAgent& agent) {
    curl.curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl.curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl.curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_MAXREDIRS, agent.max_redirects);
    curl.curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(agent.connect_timeout.count()));
    curl.curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(agent.stall_timeout.count()));
    curl.curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    if (!agent.user_agent.empty()) curl.curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.user_agent.c_str());
    if (!agent.extra_ca_file.empty()) curl.curl_easy_setopt(handle, CURLOPT_CAINFO, agent.extra_ca_file.c_str());
}

}  // namespace

std::shared_ptr<const HttpAgent> http_agent(std::string user_agent) {
    auto agent = std::make_shared<HttpAgent>();
    agent->user_agent = std::move(user_agent);
    return agent;
}

std::expected<void, UpdateError> HttpFetcher::get(std::string_view url, const BodySink& sink) const {
    if (!url.starts_with("https://")) return std::unexpected(UpdateError::not_https(std::string(url)));
    return http::get_over(curl::api(), *agent_, url, sink);
}

std::expected<void, UpdateError> http::get_over(const std::expected<const curl::Api*, std::string>& library,
                                                const HttpAgent& agent, std::string_view url, const BodySink& sink) {
    // Kept as a std::string so that both c_str for CURLOPT_URL and the error texts have a
    // terminated copy.
    const std::string address(url);
    if (!library) return std::unexpected(UpdateError::io("cannot reach " + address + ": " + library.error()));
    const curl::Api& curl = **library;
    EasyHandle easy(curl);
    if (easy.handle == nullptr) return std::unexpected(UpdateError::io("cannot reach " + address + ": out of memory"));
    configure(curl, easy.handle, agent);
    Transfer transfer{&curl, &sink, easy.handle};
    curl.curl_easy_setopt(easy.handle, CURLOPT_URL, address.c_str());
    curl.curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, on_body);
    curl.curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &transfer);
    curl.curl_easy_setopt(easy.handle, CURLOPT_HEADERFUNCTION, on_header);
    curl.curl_easy_setopt(easy.handle, CURLOPT_HEADERDATA, &transfer);
    // Must outlive curl_easy_perform, which writes the failure detail into it.
    char detail[CURL_ERROR_SIZE] = {};
    curl.curl_easy_setopt(easy.handle, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl.curl_easy_perform(easy.handle);
    if (code == CURLE_OK) return {};
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl.curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &status);
        return std::unexpected(UpdateError::http_status(static_cast<uint16_t>(status)));
    }
    // Prefers libcurl's specific detail and falls back to the generic text for the code.
    const std::string reason = detail[0] != '\0' ? detail : curl.curl_easy_strerror(code);
    return std::unexpected(UpdateError::io("cannot reach " + address + ": " + reason));
}

// too_large is checked before the fetch result, because a refusal by the sink surfaces from get as
// Io and would otherwise hide the real reason.
std::expected<std::vector<uint8_t>, UpdateError> fetch_capped(const HttpFetcher& fetcher, std::string_view url,
                                                              uint64_t limit) {
    std::vector<uint8_t> body;
    bool too_large = false;
    const BodySink sink{
        [&](uint64_t length) { return !(too_large = length > limit); },
        [&](std::span<const uint8_t> piece) {
            // Written as a subtraction so the sum cannot overflow; body never exceeds limit, so
            // the subtraction cannot wrap. With limit 100, 90 bytes held and a piece of 11, 11 >
            // 10 refuses the piece.
            if (piece.size() > limit - body.size()) {
                too_large = true;
                return false;
            }
            body.insert(body.end(), piece.begin(), piece.end());
            return true;
        },
    };
    auto fetched = fetcher.get(url, sink);
    if (too_large) return std::unexpected(UpdateError::too_large());
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    return body;
}

}  // namespace slx::update
