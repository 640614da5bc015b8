/*
 * Encodes text for use in addresses and reduces addresses to what error texts show.
 * AddressForErrors parses with libcurl and puts scheme, host, port and path together again, so
 * user, password, query and fragment drop out. When the parse fails, RoughAddress cuts the text by
 * hand. WithoutQueries instead takes running text, which may hold several addresses.
 */
#include "platform/http/address_text.hpp"

#include <curl/curl.h>

#include <memory>

namespace tarnwick {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed address, or empty when it has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string text{value};
    // libcurl allocated the part, so it is copied first and then given back with curl_free.
    curl_free(value);
    return text;
}

// Fallback for a text that is not a readable address: cut at the query or fragment and drop
// anything before an "@" in the authority.
std::string RoughAddress(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::string{url};
    }
    const std::size_t authority_start = scheme_end + 3;
    const std::size_t authority_end = url.find('/', authority_start);
    const std::size_t at = url.substr(0, authority_end).rfind('@');
    if (at == std::string_view::npos || at < authority_start) {
        return std::string{url};
    }
    return std::string{url.substr(0, authority_start)} + std::string{url.substr(at + 1)};
}

}  // namespace

// Changes blanks only, so escapes already in the address are not encoded twice.
std::string EncodeBlanks(std::string_view url) {
    std::string encoded;
    encoded.reserve(url.size());
    for (const char c : url) {
        if (c == ' ') {
            encoded += "%20";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string PercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            // The high half comes first: "/" is 0x2F and gives "%2F". A UTF-8 character gives one
            // escape for each of its bytes.
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::string AddressForErrors(std::string_view url) {
    const std::string encoded = EncodeBlanks(url);
    UrlHandle parsed{curl_url(), &curl_url_cleanup};
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, encoded.c_str(), 0) != CURLUE_OK) {
        return RoughAddress(encoded);
    }
    std::string text = UrlPart(parsed.get(), CURLUPART_SCHEME) + "://";
    const std::string host = UrlPart(parsed.get(), CURLUPART_HOST);
    text += host;
    // Without a flag for default ports, libcurl reports a port only when the address names one.
    const std::string port = UrlPart(parsed.get(), CURLUPART_PORT);
    if (!port.empty()) {
        text += ":" + port;
    }
    text += UrlPart(parsed.get(), CURLUPART_PATH);
    return text;
}

std::string WithoutQueries(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    bool in_query = false;
    for (const char c : text) {
        if (c == '?') {
            in_query = true;
        } else if (c == ' ' || c == '\'' || c == '"' || c == '\n') {
            // The character that ends a query is itself kept, since the flag falls before the test
            // below: "GET /a?k=1 failed" becomes "GET /a failed".
            in_query = false;
        }
        if (!in_query) {
            kept += c;
        }
    }
    return kept;
}

}  // namespace tarnwick
