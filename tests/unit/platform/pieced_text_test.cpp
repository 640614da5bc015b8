#include "platform/pieced_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarnwick {
namespace {

std::string ReadAll(PiecedText text) {
    PiecedTextReader reader(std::move(text));
    std::string read;
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
        read += piece;
    }
    return read;
}

// A body of 2.5 MiB and more, arriving in chunks of a transfer's sizes, is kept and read back
// byte for byte across the pieces it was kept in; texts given whole read back as they were.
TEST(PiecedText, KeepsAndReadsBackEveryByteInOrder) {
    std::string body;
    for (std::size_t i = 0; body.size() < 2'700'000; ++i) {
        body += static_cast<char>('a' + i * 7 % 26);
    }
    for (std::size_t chunk : {1u, 16'384u, 100'000u, 3'000'000u}) {
        SCOPED_TRACE(chunk);
        PiecedText text;
        for (std::size_t at = 0; at < body.size(); at += chunk) {
            text.Append(std::string_view(body).substr(at, chunk));
        }
        EXPECT_EQ(text.size(), body.size());
        EXPECT_TRUE(text == body);
        EXPECT_FALSE(text == body.substr(1));
        EXPECT_FALSE(text == std::string(body).replace(2'000'000, 1, "!"));
        EXPECT_EQ(text.Joined(), body);
        EXPECT_EQ(ReadAll(text), body);
    }
    for (const std::string whole : {"", "<response>ok</response>"}) {
        EXPECT_EQ(PiecedText(whole).Joined(), whole);
        EXPECT_EQ(ReadAll(PiecedText(whole)), whole);
        EXPECT_EQ(PiecedText(whole).empty(), whole.empty());
    }
}

}  // namespace
}  // namespace tarnwick
