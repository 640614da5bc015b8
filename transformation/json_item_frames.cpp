/*
 * Parses an answer's body by two routes that feed the same reader calls. Parse drives the cutter
 * over the pieces, and ItemBatchReader walks each batch with simdjson and calls the Item* methods.
 * What remains of the body then goes through nlohmann's SAX parser, whose events reach Open, Close
 * and Scalar and are judged by the frame on top of frames_. Both routes share item_count_ and
 * error_, so item numbers run on across batches. Nothing is reset between bodies, so one object
 * parses one body.
 */
#include "transformation/json_item_frames.hpp"

#include <fmt/format.h>

#include <simdjson.h>

#include <array>
#include <utility>

#include "transformation/json_item_cutter.hpp"

namespace tarnwick {
namespace {

namespace ondemand = simdjson::ondemand;

// CloseBatch's spaces stand in for the padding simdjson requires behind its input, so they must be
// at least as many.
static_assert(kBatchPadding >= simdjson::SIMDJSON_PADDING);

// Large enough that a batch's own cost vanishes, small enough that the parser's index for it
// (a few bytes a byte) stays a few MiB.
constexpr std::size_t kBatchBytes = std::size_t{512} << 10;

// What a value other than an object is, as far as its first character tells.
std::optional<JsonShape> ShapeStartingWith(char c) {
    // The first character is enough for a message; the rest of the value is not checked.
    // Characters that start no such value, such as a comma or a closing bracket, give nullopt, and
    // Parse then reports them as out of place.
    switch (c) {
        case '"':
            return JsonShape::string;
        case '[':
            return JsonShape::array;
        case 't':
        case 'f':
            return JsonShape::boolean;
        case 'n':
            return JsonShape::none;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                return JsonShape::number;
            }
            return std::nullopt;
    }
}

std::string OutOfPlace(char c) {
    return fmt::format("the body is not JSON: '{}' is out of place in the array of items", c);
}

}  // namespace

// Reads the items cut so far with simdjson's On Demand parser, handing each to the reader as the
// streaming parser would.
class ItemBatchReader {
  public:
    explicit ItemBatchReader(JsonItemFrames& frames) : frames_(frames) {}

    // Reads and then clears the cutter's batch; false after a fault.
    bool Read(JsonItemCutter& cutter) {
        if (cutter.BatchItems() == 0) {
            return true;
        }
        const std::string_view batch = cutter.CloseBatch();
        // The length leaves the padding out and the capacity includes it: for the batch [{}] the
        // view has length 4 and capacity 68. The view points into the cutter's own buffer, so the
        // batch is cleared only after it has been read.
        const bool read = ReadItems(
            simdjson::padded_string_view(batch.data(), batch.size() - kBatchPadding, batch.size()));
        cutter.ClearBatch();
        return read;
    }

  private:
    bool ReadItems(simdjson::padded_string_view batch) {
        ondemand::document document;
        ondemand::array items;
        if (auto error = parser_.iterate(batch).get(document)) {
            return NotJson(error);
        }
        if (auto error = document.get_array().get(items)) {
            return NotJson(error);
        }
        for (auto element : items) {
            // Counted before the item is looked at, so that a fault in it carries its own number,
            // starting from 1.
            ++frames_.item_count_;
            ondemand::object item;
            if (auto error = element.get_object().get(item)) {
                return NotJson(error);
            }
            frames_.StartItem();
            if (!ReadFields(item, 0) || !frames_.FinishItem()) {
                return false;
            }
        }
        return true;
    }

    // On Demand parses as it walks, so fields are taken strictly in their order, and a fault may
    // show up after earlier fields and items have already reached the reader.
    bool ReadFields(ondemand::object object, std::size_t depth) {
        for (auto member : object) {
            ondemand::field field;
            if (auto error = std::move(member).get(field)) {
                return NotJson(error);
            }
            std::string_view key;
            if (auto error = field.unescaped_key().get(key)) {
                return NotJson(error);
            }
            // The reader gets a string it may change or move from, hence the copy. The same buffer
            // takes the value read next, so a reader that needs the key later must keep its own.
            text_.assign(key);
            if (!frames_.ItemKey(text_, depth) || !ReadValue(field.value(), depth)) {
                return false;
            }
        }
        return true;
    }

    // An object or array is opened and closed with the depth of the field that holds it, and its
    // contents get one more. For {"a":{"b":1}} the calls are key a at 0, open at 0, key b at 1,
    // scalar at 1, close at 0. Open and Close count depth_ the same way for the SAX route.
    bool ReadValue(ondemand::value value, std::size_t depth) {
        ondemand::json_type type;
        if (auto error = value.type().get(type)) {
            return NotJson(error);
        }
        switch (type) {
            case ondemand::json_type::object: {
                ondemand::object object;
                if (auto error = value.get_object().get(object)) {
                    return NotJson(error);
                }
                return frames_.ItemOpen(JsonShape::object, depth) &&
                       ReadFields(object, depth + 1) && frames_.ItemClose(depth);
            }
            case ondemand::json_type::array: {
                ondemand::array array;
                if (auto error = value.get_array().get(array)) {
                    return NotJson(error);
                }
                if (!frames_.ItemOpen(JsonShape::array, depth)) {
                    return false;
                }
                for (auto element : array) {
                    ondemand::value inner;
                    if (auto error = element.get(inner)) {
                        return NotJson(error);
                    }
                    if (!ReadValue(inner, depth + 1)) {
                        return false;
                    }
                }
                return frames_.ItemClose(depth);
            }
            case ondemand::json_type::string: {
                std::string_view text;
                if (auto error = value.get_string().get(text)) {
                    return NotJson(error);
                }
                text_.assign(text);
                return frames_.ItemScalar(JsonShape::string, text_, depth);
            }
            case ondemand::json_type::number: {
                // The token runs on to the next one's start; a number is read only to check it.
                const std::string_view token = value.raw_json_token();
                ondemand::number number;
                if (auto error = value.get_number().get(number)) {
                    return NotJson(error);
                }
                // Trailing white space is cut off and the digits stay as written: the token "1.50
                // " has its last other character at index 3, so four characters are kept and the
                // reader sees 1.50.
                text_.assign(token.substr(0, token.find_last_not_of(" \n\r\t") + 1));
                return frames_.ItemScalar(JsonShape::number, text_, depth);
            }
            case ondemand::json_type::boolean: {
                bool flag = false;
                if (auto error = value.get_bool().get(flag)) {
                    return NotJson(error);
                }
                text_.assign(flag ? "true" : "false");
                return frames_.ItemScalar(JsonShape::boolean, text_, depth);
            }
            case ondemand::json_type::null: {
                bool null = false;
                if (auto error = value.is_null().get(null)) {
                    return NotJson(error);
                }
                // The type is told before the literal has been checked, so a value that turns out
                // not to be null is a fault in the JSON.
                if (!null) {
                    return NotJson(simdjson::INCORRECT_TYPE);
                }
                text_.assign("null");
                return frames_.ItemScalar(JsonShape::none, text_, depth);
            }
        }
        return NotJson(simdjson::INCORRECT_TYPE);
    }

    bool NotJson(simdjson::error_code error) {
        // The number is that of the item last begun.
        return frames_.Fail(fmt::format("the body is not JSON: item {}: {}", frames_.item_count_,
                                        simdjson::error_message(error)));
    }

    JsonItemFrames& frames_;
    ondemand::parser parser_;
    std::string text_;  // a key's or a scalar's, its room kept from one to the next
};

// The shape's value is the index: number is 2 and gives "a number". A new JsonShape needs its word
// at the same place here, or the index runs past the array.
std::string_view DescribeShape(JsonShape shape) {
    // In the order of JsonShape's values.
    constexpr std::array<std::string_view, 6> kWords = {"null",          "a string",  "a number",
                                                        "true or false", "an object", "an array"};
    return kWords[static_cast<std::size_t>(shape)];
}

Error ShapeMismatch(JsonShape shape, std::string_view wanted) {
    return Error(fmt::format("{} where {} is needed", DescribeShape(shape), wanted));
}

Status JsonItemFrames::Parse(PiecedText body) {
    PiecedTextReader pieces(std::move(body));
    JsonItemCutter cutter(kBatchBytes);
    ItemBatchReader batches(*this);
    // An empty piece is taken as the end of the body.
    for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        while (!piece.empty()) {
            piece.remove_prefix(cutter.Cut(piece));
            // No stop means that the whole piece was consumed, so the inner loop ends and the next
            // piece is fetched.
            if (cutter.stop() == JsonItemCutter::Stop::none) {
                continue;
            }
            // The items cut before the stop come first, and so do their faults.
            if (!batches.Read(cutter)) {
                return *std::move(error_);
            }
            if (cutter.stop() == JsonItemCutter::Stop::batch_full) {
                continue;
            }
            const std::optional<JsonShape> shape = ShapeStartingWith(cutter.stop_character());
            if (cutter.stop() == JsonItemCutter::Stop::not_an_object && shape) {
                // The cutter never put this item into a batch, so it has not been counted yet. For
                // [{},5] the batch brings the count to 1, this makes it 2, and the message says
                // that item 2 is a number.
                ++item_count_;
                FailItem(fmt::format("{} is not an object", DescribeShape(*shape)));
            } else {
                Fail(OutOfPlace(cutter.stop_character()));
            }
            return *std::move(error_);
        }
    }
    // The last batch is seldom full, so no stop announced it. An item that the body breaks off in
    // is part of it too, and fails in the parser.
    if (!batches.Read(cutter)) {
        return *std::move(error_);
    }
    // The envelope, with each items array left empty; cut off within the items, it is not JSON.
    const bool parsed = nlohmann::json::sax_parse(cutter.remains(), this);
    if (error_) {
        return *std::move(error_);
    }
    // An empty array is accepted, since seen_items_ asks for the array and not for items in it. An
    // object without a "data" member fails here.
    if (!parsed || !frames_.empty() || !seen_items_) {
        Fail("the body holds no array of items");
        return *std::move(error_);
    }
    return kOk;
}

bool JsonItemFrames::null() {
    return Scalar(JsonShape::none, "null");
}
bool JsonItemFrames::boolean(bool val) {
    return Scalar(JsonShape::boolean, val ? "true" : "false");
}
bool JsonItemFrames::number_integer(number_integer_t val) {
    // The parser gives integers as values, so they are turned back into text; number_float has the
    // source text and passes it on unchanged.
    return Scalar(JsonShape::number, fmt::format("{}", val));
}
bool JsonItemFrames::number_unsigned(number_unsigned_t val) {
    return Scalar(JsonShape::number, fmt::format("{}", val));
}
bool JsonItemFrames::number_float(number_float_t, const string_t& text) {
    return Scalar(JsonShape::number, text);
}
bool JsonItemFrames::string(string_t& val) {
    return Scalar(JsonShape::string, std::move(val));
}
bool JsonItemFrames::binary(binary_t&) {
    return Fail("binary values are not JSON text");
}
bool JsonItemFrames::start_object(std::size_t) {
    return Open(JsonShape::object);
}
bool JsonItemFrames::start_array(std::size_t) {
    return Open(JsonShape::array);
}
bool JsonItemFrames::end_object() {
    return Close();
}
bool JsonItemFrames::end_array() {
    return Close();
}

bool JsonItemFrames::key(string_t& val) {
    // Only the envelope's own keys count, so a "data" key inside a skipped member is ignored. Each
    // further envelope key sets the flag anew.
    if (frames_.back() == Frame::envelope) {
        data_key_ = val == "data";
    } else if (frames_.back() == Frame::item) {
        return ItemKey(val, depth_);
    }
    return true;
}

bool JsonItemFrames::parse_error(std::size_t, const std::string&,
                                 const nlohmann::json::exception& cause) {
    // A fault noted earlier is kept, as it is the first cause.
    if (!error_) {
        Fail(fmt::format("the body is not JSON: {}", cause.what()));
    }
    return false;
}

// Returns false so that a caller can record the fault and end the parse in one return statement.
bool JsonItemFrames::Fail(std::string_view what) {
    error_ = Error(fmt::format("{}: {}", subject_, what));
    return false;
}

bool JsonItemFrames::FailItem(std::string_view what) {
    return Fail(fmt::format("item {}: {}", item_count_, what));
}

bool JsonItemFrames::Open(JsonShape shape) {
    // The body's outermost value decides the form: an object is the envelope, and an array is
    // itself the items array.
    if (frames_.empty()) {
        frames_.push_back(shape == JsonShape::object ? Frame::envelope : Frame::items);
        seen_items_ = shape == JsonShape::array;
        return true;
    }
    switch (frames_.back()) {
        case Frame::envelope:
            if (data_key_) {
                if (shape != JsonShape::array) {
                    return Fail(fmt::format("\"data\" is {}, not an array", DescribeShape(shape)));
                }
                seen_items_ = true;
                frames_.push_back(Frame::items);
                return true;
            }
            break;
        // The cutter leaves an empty array here, except where "data" was written with escapes. The
        // parser has unescaped that key, so its items come through this case and the next one
        // instead of through a batch.
        case Frame::items:
            ++item_count_;
            if (shape != JsonShape::object) {
                return FailItem(fmt::format("{} is not an object", DescribeShape(shape)));
            }
            StartItem();
            frames_.push_back(Frame::item);
            return true;
        case Frame::item:
            return ItemOpen(shape, depth_++);
        case Frame::skipped:
            break;
    }
    // Reached for other members of the envelope and for anything nested in them. A frame is pushed
    // even for these, so that each Close has one to pop.
    frames_.push_back(Frame::skipped);
    return true;
}

bool JsonItemFrames::Close() {
    // Above depth 0 the end belongs to a value inside the item; at depth 0 it is the item's own,
    // and only then is FinishItem called.
    if (frames_.back() == Frame::item && depth_ > 0) {
        return ItemClose(--depth_);
    }
    const Frame closed = frames_.back();
    frames_.pop_back();
    return closed == Frame::item ? FinishItem() : true;
}

bool JsonItemFrames::Scalar(JsonShape shape, std::string text) {
    if (frames_.empty()) {
        return Fail("the body is neither an array nor an object");
    }
    switch (frames_.back()) {
        case Frame::envelope:
            if (data_key_) {
                if (shape != JsonShape::none) {
                    return Fail(fmt::format("\"data\" is {}, not an array", DescribeShape(shape)));
                }
                seen_items_ = true;  // "data": null, no items
            }
            return true;
        case Frame::items:
            ++item_count_;
            return FailItem(fmt::format("{} is not an object", DescribeShape(shape)));
        case Frame::item:
            return ItemScalar(shape, text, depth_);
        case Frame::skipped:
            return true;
    }
    return true;
}

}  // namespace tarnwick
