#pragma once

// A statement parameter: the bytes the server receives, in the form it reads with the least work,
// and how the statement log shows the value.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class SqlParam {
  public:
    using Instant = std::chrono::system_clock::time_point;

    static SqlParam Text(std::string text);
    static SqlParam Integer(std::int64_t value);
    // Sent as the shortest decimal text that reads back as the same double.
    static SqlParam Float(double value);
    // Sent in the server's binary form of a timestamptz, so it is not parsed there.
    static SqlParam Timestamp(Instant value);
    // A date or time value type, sent as its database text.
    static SqlParam TimeText(std::string text);

    // The bytes sent to the server.
    std::string_view wire() const { return wire_; }
    bool binary() const { return shown_ == Shown::instant; }
    // The type the statement is prepared with for this parameter; 0 leaves it to the server.
    unsigned type() const;
    // The value as the statement log shows it; a long text shows its first 200 characters and
    // then "... (N bytes)".
    std::string Readable() const;

  private:
    enum class Shown : std::uint8_t {
        quoted,      // text between single quotes, inner quotes escaped
        plain,       // text as sent
        time_value,  // text between single quotes
        number,      // a float with six decimals
        instant,     // a local date and time with up to three decimals of the second
    };

    SqlParam(std::string wire, Shown shown) : wire_(std::move(wire)), shown_(shown) {}

    std::string wire_;
    Shown shown_;
    double number_ = 0;
    Instant instant_{};
};

}  // namespace tarnwick
