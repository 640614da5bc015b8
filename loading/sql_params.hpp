#pragma once

// The parameters of one statement, their bytes one after another in a single buffer: each value
// in the form the server reads with the least work, and how the statement log shows it. A column
// of many rows can go as one parameter, an array of its values.

#include <libpq-fe.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The values of one column for many rows, sent as one parameter: the server's binary form of a
// one-dimensional array, whose elements take the same forms as the single values of SqlParams.
class SqlArray {
  public:
    using Instant = std::chrono::system_clock::time_point;

    // The type of the elements, fixed for the array.
    enum class Element : std::uint8_t { text, bigint, numeric, timestamptz };

    explicit SqlArray(Element element) : element_(element) {}

    // Each NUL character as U+FFFD, as SqlParams::Text.
    SqlArray& Text(std::string_view text);
    SqlArray& Integer(std::int64_t value);
    SqlArray& Float(double value);
    SqlArray& Timestamp(Instant value);
    SqlArray& Null();

    void Reserve(std::size_t bytes) { elements_.reserve(bytes); }

    Element element() const { return element_; }
    std::size_t size() const { return count_; }
    // The bytes of the elements so far.
    std::size_t bytes() const { return elements_.size(); }

  private:
    friend class SqlParams;

    // Starts an element: its length, set by End, then its bytes.
    std::size_t Start();
    void End(std::size_t start);

    Element element_;
    std::string elements_;  // each a 4-byte big-endian length and its bytes; NULL: length -1
    std::size_t count_ = 0;
    bool has_null_ = false;
};

// The element type as SQL writes it ("text", "bigint", ...).
std::string_view ArrayElementName(SqlArray::Element element);

class SqlParams {
  public:
    using Instant = std::chrono::system_clock::time_point;

    // What a NUL character of a text is sent as (U+FFFD): the server's text cannot hold one.
    static constexpr std::string_view kNulReplacement = "\xef\xbf\xbd";

    // Sent as text, its type left to the server; each NUL character as kNulReplacement.
    SqlParams& Text(std::string_view text);
    // Sent as a binary bigint; the server narrows it to a smaller integer column.
    SqlParams& Integer(std::int64_t value);
    // Sent as a binary numeric holding the shortest decimal that reads back as the same double,
    // so it is stored as that decimal text would be.
    SqlParams& Float(double value);
    // Sent in the server's binary form of a timestamptz.
    SqlParams& Timestamp(Instant value);
    // A date or time value type, sent as its database text.
    SqlParams& TimeText(std::string_view text);
    // Sent as a binary array of the array's element type.
    SqlParams& Array(const SqlArray& array);
    // SQL NULL, its type left to the server.
    SqlParams& Null();
    bool is_null(std::size_t i) const { return kinds_[i] == Kind::null; }

    void Reserve(std::size_t params, std::size_t bytes);

    std::size_t size() const { return kinds_.size(); }
    bool empty() const { return kinds_.empty(); }
    // The bytes sent for a parameter.
    std::string_view wire(std::size_t i) const {
        return {bytes_.data() + offsets_[i], static_cast<std::size_t>(lengths_[i])};
    }
    // The type each parameter is prepared with (0 leaves it to the server).
    std::vector<Oid> Types() const;
    // What libpq reads: the values' addresses (valid until the list changes), lengths, formats.
    std::vector<const char*> Values() const;
    const int* Lengths() const { return lengths_.data(); }
    const int* Formats() const { return formats_.data(); }

    // The value as the statement log shows it; a long text shows its first 200 characters and
    // then "... (N bytes)".
    std::string Readable(std::size_t i) const;

  private:
    enum class Kind : std::uint8_t {
        text,        // shown between single quotes, inner quotes escaped
        integer,     // shown in decimal
        number,      // shown with six decimals
        instant,     // shown as a local date and time with up to three decimals of the second
        time_value,  // shown between single quotes
        array,       // shown as ARRAY[...], its elements as the single values, cut short
        null,        // shown as NULL
    };

    // Starts a parameter of the kind; its bytes are what is appended to bytes_ until End.
    void Start(Kind kind);
    // Ends the parameter with a zero byte that its length leaves out: libpq reads a text value
    // up to it.
    void End() {
        lengths_.back() = static_cast<int>(bytes_.size() - offsets_.back());
        bytes_ += '\0';
    }

    std::string bytes_;  // each value followed by a zero byte
    std::vector<std::size_t> offsets_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::vector<Kind> kinds_;
};

}  // namespace tarnwick
