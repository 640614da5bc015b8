#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace tarnwick::testing {

// Answers with `body` exactly as given, whatever encodings the client offers. cpp-httplib
// compresses a body set with set_content whenever the client offers an encoding and the type is
// text or JSON, with brotli at its highest quality: seconds per megabyte in the fake, and
// decompression work in the client under test. A body from a provider of known length goes out
// as it is.
inline void SetUncompressedBody(httplib::Response& response, std::string body,
                                const std::string& content_type) {
    if (body.empty()) {
        response.set_content(std::string(), content_type);  // nothing to compress
        return;
    }
    auto held = std::make_shared<const std::string>(std::move(body));
    response.set_content_provider(
        held->size(), content_type,
        [held](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(held->data() + offset, length);
        });
}

}  // namespace tarnwick::testing
