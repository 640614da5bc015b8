#pragma once

// A statement parameter: the text the server receives, and how the statement log shows it.

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace tarnwick {

class SqlParam {
  public:
    using Instant = std::chrono::system_clock::time_point;

    static SqlParam Text(std::string text);
    static SqlParam Integer(std::int64_t value);
    // Sent as the shortest decimal text that reads back as the same double.
    static SqlParam Float(double value);
    // Sent as a timestamptz text in the machine's local zone, with its offset.
    static SqlParam Timestamp(Instant value);
    // A date or time value type, sent as its database text.
    static SqlParam TimeText(std::string text);

    // The text sent to the server.
    const std::string& wire() const { return wire_; }
    // The value as the statement log shows it.
    std::string Readable() const;

  private:
    struct Quoted {};  // text shown between single quotes, inner quotes escaped
    struct Plain {};   // text shown as sent
    struct TimeValue {};

    SqlParam(std::string wire, std::variant<Quoted, Plain, TimeValue, double, Instant> shown)
        : wire_(std::move(wire)), shown_(shown) {}

    std::string wire_;
    std::variant<Quoted, Plain, TimeValue, double, Instant> shown_;
};

}  // namespace tarnwick
