#pragma once

// What every fuzz target shares: the entry point that libFuzzer and the corpus replay both call,
// and small helpers for reading the raw input.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tarnwick::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes the first line off `text` (without its newline) and returns it.
inline std::string_view TakeLine(std::string_view& text) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// A stream that drops what is written to it: the help, usage errors and notices that the code
// under test writes.
class DiscardingStream : public std::ostream {
  public:
    DiscardingStream() : std::ostream(&buffer_) {}

  private:
    class Buffer : public std::streambuf {
      protected:
        int overflow(int c) override { return traits_type::not_eof(c); }
    };
    Buffer buffer_;
};

}  // namespace tarnwick::fuzz
