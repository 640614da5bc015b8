/*
 * Runs one blocking GET on a borrowed libcurl handle and turns what happened into an outcome or an
 * error. PerformGet keeps a TransferState on its stack, SetOptions points libcurl's callbacks at
 * it, and curl_easy_perform then calls OnHeaderLine, OnBodyData and OnProgress, which can end the
 * transfer early through their return value. libcurl reports such an ending only as an error code,
 * so the callbacks first record the reason in the state, and PerformGet looks there before it
 * judges the code.
 */
#include "platform/http/curl_transfer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/address_text.hpp"
#include "platform/http/retry_after.hpp"

namespace tarnwick {
namespace {

// Redirect statuses that libcurl follows when it follows redirects.
bool IsFollowedRedirect(long status) {
    // Must agree with libcurl: OnHeaderLine ends the transfer at the head of a redirect whose
    // status is not listed here, so it would not be followed.
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

// What the callbacks learn during one transfer.
struct TransferState {
    // PerformGet fills the first eight fields by position, so a new field belongs after them, with
    // a default of its own. The pointers are borrowed and must outlive the transfer.
    CURL* handle;
    bool follow_redirects;
    const BodySink* sink;
    const std::stop_token* stop;
    std::string location;
    std::optional<std::chrono::seconds> retry_after;
    // Set when the transfer was ended on purpose because the status is not 200.
    std::optional<long> stopped_at_status;
    Status sink_status;
    bool stopped = false;
    // Set for a 4xx answer, whose body is read into `refusal`.
    std::optional<long> refused_at_status = {};
    std::string refusal = {};
    const HttpLimits* limits = nullptr;
    // The 200 body's share of a budget; empty without one.
    BudgetHold* hold = nullptr;
    // Bytes of the 200 body that the sink has taken, counted after decoding; never above
    // max_body_bytes.
    std::uint64_t received = 0;
    bool too_large = false;
};

// "2048 MiB", or the bytes when they are no whole number of MiB.
std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMebibyte = 1024 * 1024;
    // Zero counts as whole and gives "0 MiB"; 1572864, one and a half MiB, gives "1572864 bytes".
    if (bytes % kMebibyte == 0) {
        return std::to_string(bytes / kMebibyte) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, and a plain char above
               // 0x7f can be negative; hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view Trimmed(std::string_view text) {
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

long ResponseStatus(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Decides at the end of each response head whether its body is wanted.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* userdata) {
    auto& state = *static_cast<TransferState*>(userdata);
    const std::string_view line{data, size * count};
    // A status line opens a new head. When redirects are followed several heads pass through here,
    // and a Location or Retry-After of an earlier one must not be taken for the final response's.
    if (StartsWithNoCase(line, "HTTP/")) {
        state.location.clear();
        state.retry_after.reset();
    } else if (StartsWithNoCase(line, "location:")) {
        state.location = std::string{Trimmed(line.substr(9))};
    } else if (StartsWithNoCase(line, "retry-after:")) {
        state.retry_after =
            ParseRetryAfter(Trimmed(line.substr(12)), std::chrono::system_clock::now());
    } else if (Trimmed(line).empty()) {
        // The blank line ends the head. Interim 1xx heads pass, being below 200. A 404 goes on so
        // that its body can be read, a 503 ends here, and a 302 with a Location goes on only if
        // libcurl follows it; otherwise it ends here too, which is how DownloadClient gets its
        // redirects.
        const long status = ResponseStatus(state.handle);
        const bool curl_follows_it =
            state.follow_redirects && IsFollowedRedirect(status) && !state.location.empty();
        if (status >= 400 && status < 500) {
            state.refused_at_status = status;
        } else if (status >= 200 && status != 200 && !curl_follows_it) {
            state.stopped_at_status = status;
            return 0;  // ends the transfer before any of the body is read
        }
    }
    return line.size();
}

size_t OnBodyData(char* data, size_t size, size_t count, void* userdata) {
    auto& state = *static_cast<TransferState*>(userdata);
    const std::string_view chunk{data, size * count};
    const long status = ResponseStatus(state.handle);
    if (status != 200 && state.refused_at_status) {
        // Cannot wrap, since no more than `room` bytes are ever added. With 16000 of the 16384
        // bytes held, a chunk of 1000 adds 384 and ends the transfer; a chunk of exactly 384 is
        // accepted and the next one ends it.
        const std::size_t room = kRefusalBodyLimit - state.refusal.size();
        state.refusal.append(chunk.substr(0, room));
        return chunk.size() <= room ? chunk.size() : 0;  // 0 ends the transfer: enough is read
    }
    if (status != 200) {
        // The body of a redirect that libcurl is about to follow.
        return chunk.size();
    }
    // Compared by subtraction, because adding the chunk to `received` could overflow under a limit
    // near UINT64_MAX. With a limit of 100 and 90 received, a chunk of 10 passes and one of 11 is
    // refused whole, before the sink sees any of it.
    if (chunk.size() > state.limits->max_body_bytes - state.received) {
        state.too_large = true;
        return 0;
    }
    // The sink's own error is kept in the state, since libcurl itself can only report that writing
    // failed.
    if (Status taken = (*state.sink)(chunk); !taken) {
        state.sink_status = std::move(taken);
        return 0;
    }
    state.received += chunk.size();
    if (state.hold != nullptr) {
        state.hold->Received(chunk.size());
    }
    return chunk.size();
}

// libcurl calls this often while data moves and about once a second while it waits.
int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& state = *static_cast<TransferState*>(userdata);
    if (state.stop->stop_requested()) {
        state.stopped = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

// libcurl copies the strings set here but keeps the other pointers, so `state` and `error_text`
// must live until the transfer is over.
void SetOptions(CURL* handle, const HttpLimits& limits, const TransferRequest& request,
                TransferState& state, char* error_text) {
    curl_easy_reset(handle);  // keeps the handle's open connections
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    if (!request.request_target.empty()) {
        curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, request.request_target.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps a followed redirect from leading to another scheme, such as ftp.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl decodes
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(limits.low_speed_time.count()));
    // The option takes a signed 64-bit count, in which the default UINT64_MAX would turn negative.
    // OnBodyData enforces the limit in any case, also when no length is announced.
    if (limits.max_body_bytes < static_cast<std::uint64_t>(INT64_MAX)) {
        // Refused at once when the head announces more.
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.max_body_bytes));
    }
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's own heads
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBodyData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    // libcurl calls OnProgress only with this set to 0; without it a stop requested during the
    // transfer would go unnoticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
}

}  // namespace

Result<TransferOutcome> PerformGet(CURL* handle, const HttpLimits& limits,
                                   const TransferRequest& request, const BodySink& sink) {
    const std::string failure_prefix = "Get \"" + request.address_for_errors + "\": ";
    if (handle == nullptr) {
        return Error(failure_prefix + "the HTTP library could not start a request");
    }
    const Error stopped(failure_prefix + "the request was stopped", ErrorKind::cancelled);
    if (request.stop.stop_requested()) {
        return stopped;
    }
    TransferState state{handle, request.follow_redirects, &sink, &request.stop, {}, {}, {}, {}};
    state.limits = &limits;
    // Borrowed: `request` shares ownership of the hold for the whole call.
    state.hold = request.body_hold.get();
    std::array<char, CURL_ERROR_SIZE> error_text{};
    SetOptions(handle, limits, request, state, error_text.data());
    const CURLcode code = curl_easy_perform(handle);
    // The handle lives on after this call, but the buffer does not.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);

    // A callback that ends the transfer makes `code` an error, so the recorded reasons are checked
    // first and `code` last.
    if (state.stopped_at_status) {
        return TransferOutcome{*state.stopped_at_status, std::move(state.location),
                               state.retry_after};
    }
    // Either OnBodyData met the limit or libcurl refused the announced length. A 4xx answer
    // already noted stays a refusal, whatever its length.
    if (state.too_large || (code == CURLE_FILESIZE_EXCEEDED && !state.refused_at_status)) {
        return Error(failure_prefix + "the answer is larger than " +
                         SizeText(limits.max_body_bytes) + ", the most one answer may be",
                     ErrorKind::too_large);
    }
    if (!state.sink_status) {
        return state.sink_status.error();
    }
    // Comes before the refusal, so a stop while a 4xx body is being read is reported as cancelled.
    if (state.stopped) {
        return stopped;
    }
    if (state.refused_at_status) {
        // The status stands even when its body was cut short or stalled.
        return TransferOutcome{*state.refused_at_status, std::move(state.location),
                               state.retry_after, std::move(state.refusal)};
    }
    if (code != CURLE_OK) {
        std::string detail = curl_easy_strerror(code);
        // The library's text may quote the address with its query. It is added only when it says
        // more than the standard text for the code.
        const std::string library_text = WithoutQueries(error_text.data());
        if (!library_text.empty() && library_text != detail) {
            detail += ": " + library_text;
        }
        return Error(failure_prefix + detail);
    }
    const long status = ResponseStatus(handle);
    if (status != 200) {
        return TransferOutcome{status, std::move(state.location), state.retry_after};
    }
    // Reached only when the 200 body was read to its end. The outcome then shares the hold, which
    // can so outlive the request.
    if (request.body_hold) {
        request.body_hold->Arrived();
    }
    return TransferOutcome{
        status, std::move(state.location), state.retry_after, {}, request.body_hold};
}

}  // namespace tarnwick
