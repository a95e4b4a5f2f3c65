// The feed fetch over libcurl: one HTTPS GET with the same request, limits and checks as the Windows
// client. Certificates are verified against the system's authorities (or the endpoint's own file),
// TLS 1.2 at least, HTTP/1.1, no redirects, cookies or credentials; the deadline and the cancel flag
// stop the transfer through the progress callback, which libcurl calls at least once a second even
// when idle. Every line besides the body passes the response rules' header screen as it arrives, so
// a server cannot make libcurl keep more of it than the Windows client would, nor have it decode a
// coding.
//
// Proxies: libcurl takes them from the environment (https_proxy or HTTPS_PROXY, all_proxy, no_proxy),
// the Linux counterpart of the system proxy configuration the Windows client follows; without them a
// network that reaches the web only through its proxy could never check. The feed's TLS runs end to end
// through the proxy's tunnel, so the update host's certificate is verified as on a direct connection,
// and credentials are never offered to the proxy either.

#include "update/FeedFetch.h"

#include <sys/utsname.h>

#include <curl/curl.h>

#include "update/FeedValidation.h"
#include "update/ResponseRules.h"
#include "update/platform/linux/KernelRelease.h"

namespace tovin::updates {
namespace {

namespace rules = responseRules;

struct Transfer {
    const UpdateJob* job = nullptr;
    rules::HeaderScreen headers;
    rules::BodyCollector body;
    bool refused = false; // a callback ended the transfer
};

// Status lines, headers and trailers, one line at a time.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    size_t bytes = size * count;
    if (!transfer->headers.admit(std::string_view(data, bytes))) {
        transfer->refused = true;
        return 0; // ends the transfer at once
    }
    return bytes;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    size_t bytes = size * count;
    if (!transfer->body.append(data, bytes)) {
        transfer->refused = true;
        return 0; // anything but `bytes` ends the transfer with an error
    }
    return bytes;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    return remainingMs(*transfer->job) == 0 ? 1 : 0;
}

// The header's value; empty optional when absent; false when the query failed otherwise or the
// value does not fit the buffer the Windows client reads it into.
bool queryHeader(CURL* curl, const char* name, std::size_t bufferUnits, std::optional<std::string>& value) {
    curl_header* header = nullptr;
    CURLHcode code = curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header);
    if (code == CURLHE_MISSING || code == CURLHE_NOHEADERS) {
        value.reset();
        return true;
    }
    if (code != CURLHE_OK || !header || !header->value) return false;
    std::string text(header->value);
    if (!rules::fitsBuffer(text, bufferUnits)) return false;
    value = std::move(text);
    return true;
}

class Easy {
public:
    Easy() : curl_(curl_easy_init()) {}
    ~Easy() {
        if (headers_) curl_slist_free_all(headers_);
        if (curl_) curl_easy_cleanup(curl_);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    CURL* get() const noexcept { return curl_; }
    bool addHeader(const char* line) {
        curl_slist* next = curl_slist_append(headers_, line);
        if (!next) return false;
        headers_ = next;
        return true;
    }
    curl_slist* headers() const noexcept { return headers_; }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
};

bool configure(Easy& easy, const UpdateJob& job, const std::string& url, Transfer& transfer) {
    CURL* curl = easy.get();
    long timeoutMs = static_cast<long>(remainingMs(job));
    if (timeoutMs == 0) return false;
    if (!easy.addHeader("Accept: application/json") || !easy.addHeader("Accept-Encoding: identity") ||
        !easy.addHeader("Cache-Control: no-cache")) {
        return false;
    }
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_MAXREDIRS, 0L);
    set(CURLOPT_HTTPGET, 1L);
    // As the Windows client speaks: one protocol whose answers the header screen understands. Left
    // alone, libcurl would take HTTP/2 whenever the server offers it.
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, "Tovin-UpdateCheck/1");
    set(CURLOPT_HTTPHEADER, easy.headers());
    set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.endpoint.authorityFile.empty()) set(CURLOPT_CAINFO, job.endpoint.authorityFile.c_str());
    // No cookie engine (no cookie file is named), no .netrc, no credentials of any kind.
    set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    // Not even credentials written into a proxy's address.
    set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
    // No automatic decoding: with no CURLOPT_ACCEPT_ENCODING libcurl asks for none and leaves content
    // codings alone, but it decodes a transfer coding named before "chunked" whatever it asked for;
    // the header screen refuses such answers before their body.
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_TRANSFER_ENCODING, 0L);
    // Background thread: libcurl must not use signals for its timeouts.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, timeoutMs);
    set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    set(CURLOPT_BUFFERSIZE, static_cast<long>(rules::maxReadBytes));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, &transfer);
    return ok;
}

UpdateStatus fetch(const UpdateJob& job) {
    if (remainingMs(job) == 0) return UpdateStatus::failed;
    auto platform = runningPlatform();
    if (!platform) return UpdateStatus::failed;
    std::string url =
        "https://" + job.endpoint.host + ":" + std::to_string(job.endpoint.port) + feedPath(job.request.slug);

    Easy easy;
    if (!easy.get() || remainingMs(job) == 0) return UpdateStatus::failed;
    Transfer transfer;
    transfer.job = &job;
    if (!configure(easy, job, url, transfer)) return UpdateStatus::failed;

    CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK || transfer.refused || remainingMs(job) == 0) return UpdateStatus::failed;

    long status = 0;
    if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return UpdateStatus::failed;
    if (status != rules::requiredStatus) return UpdateStatus::failed;

    std::optional<std::string> contentType;
    std::optional<std::string> contentEncoding;
    std::optional<std::string> contentLength;
    if (!queryHeader(easy.get(), "Content-Type", rules::contentTypeBuffer, contentType) ||
        !queryHeader(easy.get(), "Content-Encoding", rules::contentEncodingBuffer, contentEncoding) ||
        !queryHeader(easy.get(), "Content-Length", rules::contentLengthBuffer, contentLength)) {
        return UpdateStatus::failed;
    }
    if (!contentType || !rules::isAcceptedContentType(*contentType)) return UpdateStatus::failed;
    if (contentEncoding && !rules::isAcceptedContentEncoding(*contentEncoding)) return UpdateStatus::failed;
    std::optional<std::size_t> expectedLength;
    if (contentLength) {
        expectedLength = rules::parseContentLength(*contentLength);
        if (!expectedLength) return UpdateStatus::failed;
    }
    if (!transfer.body.matches(expectedLength)) return UpdateStatus::failed;

    return evaluateFeed(transfer.body.body(), job.request, *platform);
}

} // namespace

std::optional<PlatformInfo> runningPlatform() noexcept {
    utsname names{};
    if (uname(&names) != 0) return std::nullopt;
    auto version = parseKernelRelease(names.release);
    if (!version) return std::nullopt;
    try {
        return PlatformInfo{"linux", "vst3", "x86_64", *version};
    } catch (...) {
        return std::nullopt;
    }
}

UpdateStatus fetchFeed(const UpdateJob& job) noexcept {
    try {
        return fetch(job);
    } catch (...) {
        return UpdateStatus::failed;
    }
}

} // namespace tovin::updates
