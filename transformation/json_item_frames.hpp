#pragma once

// The frames of an Insights answer's body, shared by the readers of both table kinds.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/pieced_text.hpp"

namespace tarnwick {

// What a JSON value is, as a message names it.
enum class JsonShape { none, string, number, boolean, object, array };

// "a string", "a number", "true or false", "an object", "an array" or "null".
std::string_view DescribeShape(JsonShape shape);

// "null where a date is needed".
Error ShapeMismatch(JsonShape shape, std::string_view wanted);

// The parser's events for one answer: the envelope {"data": [...]} (its other members skipped) or
// a bare array of items, and the items array. What lies within an item is handed to the reader
// through the Item* calls, with its depth: 0 for the item's own fields, 1 within one of them, and
// so on. A scalar comes as its text: a string unescaped, a number its token, "true" or "false",
// and "null"; the reader may take it.
//
// The items, nearly all of a large body, are cut out as the body goes by and read a batch at a
// time by simdjson, several times faster than a streaming parser; the envelope left around them
// is read by nlohmann's parser with these events. So a fault in the envelope before the items is
// found only after them, unless one of them has a fault first.
//
// A fault ends the parse; its message names `subject` ("Insights dataset BOD"), and the item
// where there is one.
class JsonItemFrames : public nlohmann::json::json_sax_t {
  public:
    JsonItemFrames(const JsonItemFrames&) = delete;
    JsonItemFrames& operator=(const JsonItemFrames&) = delete;

    // Parses the body, letting it go piece by piece as it is read; fails when it is not JSON,
    // holds no array of items, or the reader refused an item.
    Status Parse(PiecedText body);

    bool null() final;
    bool boolean(bool val) final;
    bool number_integer(number_integer_t val) final;
    bool number_unsigned(number_unsigned_t val) final;
    bool number_float(number_float_t, const string_t& text) final;
    bool string(string_t& val) final;
    bool binary(binary_t&) final;
    bool start_object(std::size_t) final;
    bool start_array(std::size_t) final;
    bool end_object() final;
    bool end_array() final;
    bool key(string_t& val) final;
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& cause) final;

  protected:
    explicit JsonItemFrames(std::string subject) : subject_(std::move(subject)) {}
    ~JsonItemFrames() override = default;

    // Each returns false to end the parse after calling Fail or FailItem.
    virtual void StartItem() = 0;
    virtual bool ItemKey(std::string& key, std::size_t depth) = 0;
    virtual bool ItemScalar(JsonShape shape, std::string& text, std::size_t depth) = 0;
    virtual bool ItemOpen(JsonShape shape, std::size_t depth) = 0;
    virtual bool ItemClose(std::size_t depth) = 0;
    virtual bool FinishItem() = 0;

    bool Fail(std::string_view what);
    bool FailItem(std::string_view what);
    std::size_t ItemCount() const { return item_count_; }

  private:
    friend class ItemBatchReader;
    enum class Frame { envelope, items, item, skipped };

    bool Open(JsonShape shape);
    bool Close();
    bool Scalar(JsonShape shape, std::string text);

    std::string subject_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;    // of the frames open within the item on top of frames_
    bool data_key_ = false;    // the envelope's key whose value comes next is "data"
    bool seen_items_ = false;  // the items array (or "data": null) was found
    std::size_t item_count_ = 0;
    std::optional<Error> error_;
};

}  // namespace tarnwick
