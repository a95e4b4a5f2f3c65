// The feed fetch over WinHTTP in synchronous mode: one HTTPS GET through the system's automatic proxy,
// TLS 1.2 or 1.3, no cookies, redirects or authentication, the user's credentials never offered, past
// any cache, HTTP/1.1 (WinHTTP's default: HTTP/2 is never enabled). The timeouts are set to the job's
// remaining time before every step, so a stalled server ends the exchange by the deadline; the cancel
// flag is checked between steps.

#include "update/FeedFetch.h"

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "text/platform/win32/WideText.h"
#include "update/FeedValidation.h"
#include "update/ResponseRules.h"

namespace tovin::updates {
namespace {

namespace rules = responseRules;

constexpr DWORD tls12And13 = 0x2800;    // WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | ..._TLS1_3
constexpr DWORD tls12Only = 0x800;      // systems that do not know TLS 1.3 refuse the pair
constexpr DWORD disabledFeatures = 7;   // cookies, redirects, authentication
constexpr DWORD autoLogonHigh = 2;      // WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH: never send credentials
constexpr DWORD headerNotFound = 12150; // ERROR_WINHTTP_HEADER_NOT_FOUND

class Handle {
public:
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    ~Handle() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

bool setTimeouts(HINTERNET handle, const UpdateJob& job) {
    int ms = static_cast<int>(remainingMs(job));
    return ms > 0 && WinHttpSetTimeouts(handle, ms, ms, ms, ms);
}

// Request handles also wait for the response headers under a timeout of their own (90 seconds unless
// set, unbounded in some implementations); a server that accepts and then stays silent must not hold
// the task, and with it every later check of the process, past the deadline.
bool setRequestTimeouts(HINTERNET request, const UpdateJob& job) {
    DWORD ms = remainingMs(job);
    return setTimeouts(request, job) && ms > 0 &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof(ms));
}

bool setOption(HINTERNET handle, DWORD option, DWORD value) {
    return WinHttpSetOption(handle, option, &value, sizeof(value));
}

enum class Header { present, absent, failed };

// A header's value in a buffer of `units` UTF-16 units; anything outside ASCII can match no rule.
Header queryHeader(HINTERNET request, DWORD query, std::size_t units, std::string& value) {
    wchar_t buffer[rules::contentTypeBuffer]{};
    DWORD bytes = static_cast<DWORD>(units * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &bytes, WINHTTP_NO_HEADER_INDEX)) {
        return GetLastError() == headerNotFound ? Header::absent : Header::failed;
    }
    value.clear();
    for (std::size_t i = 0; i < bytes / sizeof(wchar_t) && i < units; ++i) {
        if (buffer[i] == 0 || buffer[i] > 0x7F) return Header::failed;
        value.push_back(static_cast<char>(buffer[i]));
    }
    return Header::present;
}

UpdateStatus fetch(const UpdateJob& job) {
    if (remainingMs(job) == 0) return UpdateStatus::failed;
    auto platform = runningPlatform();
    if (!platform) return UpdateStatus::failed;
    std::wstring path = text::wideFromUtf8(feedPath(job.request.slug));
    std::wstring host = text::wideFromUtf8(job.endpoint.host);

    Handle session(WinHttpOpen(L"Tovin-UpdateCheck/1", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session || remainingMs(job) == 0) return UpdateStatus::failed;
    bool timeoutsSet = setTimeouts(session.get(), job);
    bool protocolsSet = setOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, tls12And13) ||
                        setOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, tls12Only);
    if (!timeoutsSet || !protocolsSet) return UpdateStatus::failed;

    if (remainingMs(job) == 0) return UpdateStatus::failed;
    Handle connection(WinHttpConnect(session.get(), host.c_str(), job.endpoint.port, 0));
    if (!connection || remainingMs(job) == 0) return UpdateStatus::failed;

    Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
    if (!request) return UpdateStatus::failed;
    // WinHTTP's default already; set so both clients' limits are visibly one value. A refusal leaves
    // that default, so it does not fail the check.
    setOption(request.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, static_cast<DWORD>(rules::maxHeaderBytes));
    if (!setOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, disabledFeatures) ||
        !setOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, autoLogonHigh) ||
        !setRequestTimeouts(request.get(), job)) {
        return UpdateStatus::failed;
    }

    static constexpr wchar_t headers[] =
        L"Accept: application/json\r\nAccept-Encoding: identity\r\nCache-Control: no-cache\r\n";
    if (!WinHttpSendRequest(request.get(), headers, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !setRequestTimeouts(request.get(), job) || !WinHttpReceiveResponse(request.get(), nullptr) ||
        remainingMs(job) == 0) {
        return UpdateStatus::failed;
    }

    DWORD status = 0;
    DWORD statusBytes = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusBytes, WINHTTP_NO_HEADER_INDEX) ||
        status != static_cast<DWORD>(rules::requiredStatus)) {
        return UpdateStatus::failed;
    }

    std::string value;
    if (queryHeader(request.get(), WINHTTP_QUERY_CONTENT_TYPE, rules::contentTypeBuffer, value) != Header::present ||
        !rules::isAcceptedContentType(value)) {
        return UpdateStatus::failed;
    }
    Header encoding = queryHeader(request.get(), WINHTTP_QUERY_CONTENT_ENCODING, rules::contentEncodingBuffer, value);
    if (encoding == Header::failed || (encoding == Header::present && !rules::isAcceptedContentEncoding(value))) {
        return UpdateStatus::failed;
    }
    Header transfer = queryHeader(request.get(), WINHTTP_QUERY_TRANSFER_ENCODING, rules::transferEncodingBuffer, value);
    if (transfer == Header::failed || (transfer == Header::present && !rules::isAcceptedTransferEncoding(value))) {
        return UpdateStatus::failed;
    }
    std::optional<std::size_t> expectedLength;
    Header length = queryHeader(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, rules::contentLengthBuffer, value);
    if (length == Header::failed) return UpdateStatus::failed;
    if (length == Header::present) {
        expectedLength = rules::parseContentLength(value);
        if (!expectedLength) return UpdateStatus::failed;
    }

    rules::BodyCollector body;
    char piece[rules::maxReadBytes];
    for (;;) {
        if (!setRequestTimeouts(request.get(), job)) return UpdateStatus::failed;
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), piece, static_cast<DWORD>(body.nextReadSize()), &read) ||
            remainingMs(job) == 0) {
            return UpdateStatus::failed;
        }
        if (read == 0) break;
        if (!body.append(piece, read)) return UpdateStatus::failed;
    }
    if (!body.matches(expectedLength)) return UpdateStatus::failed;

    return evaluateFeed(body.body(), job.request, *platform);
}

} // namespace

std::optional<PlatformInfo> runningPlatform() noexcept {
    // The documented version query that, unlike GetVersionEx, is not capped by the host's manifest.
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    static_assert(sizeof(OSVERSIONINFOW) == 276);
    HMODULE system = GetModuleHandleW(L"ntdll.dll");
    if (!system) return std::nullopt;
    auto query = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(system, "RtlGetVersion")));
    if (!query) return std::nullopt;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (query(&info) != 0) return std::nullopt;
    try {
        return PlatformInfo{
            "windows", "vst3", "x86_64", {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber}};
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
