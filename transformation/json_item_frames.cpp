#include "transformation/json_item_frames.hpp"

#include <fmt/format.h>

#include <array>
#include <istream>

namespace tarnwick {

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
    std::istream input(&pieces);
    const bool parsed = nlohmann::json::sax_parse(input, this);
    if (error_) {
        return *std::move(error_);
    }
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
    if (frames_.back() == Frame::envelope) {
        data_key_ = val == "data";
    } else if (frames_.back() == Frame::item) {
        return ItemKey(val, depth_);
    }
    return true;
}

bool JsonItemFrames::parse_error(std::size_t, const std::string&,
                                 const nlohmann::json::exception& cause) {
    if (!error_) {
        Fail(fmt::format("the body is not JSON: {}", cause.what()));
    }
    return false;
}

bool JsonItemFrames::Fail(std::string_view what) {
    error_ = Error(fmt::format("{}: {}", subject_, what));
    return false;
}

bool JsonItemFrames::FailItem(std::string_view what) {
    return Fail(fmt::format("item {}: {}", item_count_, what));
}

bool JsonItemFrames::Open(JsonShape shape) {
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
    frames_.push_back(Frame::skipped);
    return true;
}

bool JsonItemFrames::Close() {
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
