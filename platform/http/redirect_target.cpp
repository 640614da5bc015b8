/*
 * Works out where a redirect leads, using libcurl's URL parser. ResolveRedirect loads the current
 * address and then the Location into one handle, checks scheme and path, and reads back both the
 * full address and the text for the request line.
 */
#include "platform/http/redirect_target.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/http/address_text.hpp"

namespace tarnwick {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// A missing query is not an error but an empty string. libcurl allocates `value`, so it is copied
// and then released with curl_free.
Result<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
    char* value = nullptr;
    const CURLUcode code = curl_url_get(url, part, &value, flags);
    if (code == CURLUE_NO_QUERY) {
        return std::string{};
    }
    if (code != CURLUE_OK || value == nullptr) {
        return Error(curl_url_strerror(code));
    }
    std::string text{value};
    curl_free(value);
    return text;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative and be taken for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<RedirectTarget> ResolveRedirect(std::string_view current_url, std::string_view location) {
    const auto failure = [&](std::string_view why) {
        return Error("redirect from " + AddressForErrors(current_url) + " " + std::string{why});
    };
    UrlHandle url{curl_url(), &curl_url_cleanup};
    if (!url) {
        return failure("could not be followed: out of memory");
    }
    const std::string base = EncodeBlanks(current_url);
    const std::string target = EncodeBlanks(location);
    // The order matters: setting a relative address on a handle that already holds one resolves it
    // against that one. With "/a/b" loaded, "c" becomes "/a/c".
    if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
        return failure("points to an unreadable address");
    }
    const Result<std::string> scheme = UrlPart(url.get(), CURLUPART_SCHEME, 0);
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
        return failure("points to an address that is neither http nor https");
    }
    // Checked after decoding, since "%0D%0A" is harmless text until it turns into a line break.
    const Result<std::string> decoded_path = UrlPart(url.get(), CURLUPART_PATH, CURLU_URLDECODE);
    if (!decoded_path || HasControlCharacter(*decoded_path)) {
        return failure("points to a path with control characters");
    }
    Result<std::string> resolved = UrlPart(url.get(), CURLUPART_URL, 0);
    const Result<std::string> query = UrlPart(url.get(), CURLUPART_QUERY, 0);
    if (!resolved || !query) {
        return failure("points to an unreadable address");
    }
    // The address keeps its encoding while the request target does not: "/my%20file%2B1" decodes
    // to "/my file+1" and is sent as "/my%20file+1".
    RedirectTarget next{std::move(*resolved), EncodeBlanks(*decoded_path)};
    if (!query->empty()) {
        next.request_target += "?" + *query;
    }
    return next;
}

}  // namespace tarnwick
