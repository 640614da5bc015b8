// Compiled twice, into the namespace TARNWICK_SIMDJSON_KERNEL names: with the project's flags
// (simdjson_portable) and with -march=haswell (simdjson_haswell).

#include <simdjson.h>

#include "bench/simdjson_items.hpp"

namespace tarnwick::bench::TARNWICK_SIMDJSON_KERNEL {
namespace {

namespace ondemand = simdjson::ondemand;

// The header gives the padding as a plain number without including simdjson, so a library release
// with another value has to stop the build here, before bodies are padded by the wrong amount.
static_assert(kSimdjsonPadding == simdjson::SIMDJSON_PADDING);

// One parser for every read, as a reader thread would keep it: its buffers grow to the largest
// body once.
ondemand::parser& Parser() {
    // ReadItems and CountValues share this parser. A parser serves one document at a time: the
    // next iterate() ends the use of the document before it, so the two functions must not run at
    // once on different threads.
    static ondemand::parser parser;
    return parser;
}

simdjson::padded_string_view Padded(const std::string& body) {
    // The third argument is the allocated length, from which simdjson works out the room past the
    // end: a body of 100 bytes wants a capacity of at least 164.
    return simdjson::padded_string_view(body.data(), body.size(), body.capacity());
}

// One scalar as the Insights road keeps it. A number is read as one, then kept as its text: On
// Demand does not look at a token it is not asked to read.
simdjson::error_code ScalarText(ondemand::value value, std::string& text) {
    ondemand::json_type type;
    // SUCCESS is zero, so this condition holds only for an error.
    if (auto error = value.type().get(type)) {
        return error;
    }
    switch (type) {
        case ondemand::json_type::string: {
            std::string_view view;
            if (auto error = value.get_string().get(view)) {
                return error;
            }
            // The view points into the parser's own buffer, which the next document reuses, so the
            // text has to be copied.
            text.assign(view);
            return simdjson::SUCCESS;
        }
        case ondemand::json_type::number: {
            const std::string_view token = value.raw_json_token();
            ondemand::number number;
            if (auto error = value.get_number().get(number)) {
                return error;
            }
            // The token keeps the digits as they were sent: 1.50 stays "1.50", which printing the
            // parsed number would not give.
            text.assign(token);
            return simdjson::SUCCESS;
        }
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (auto error = value.get_bool().get(flag)) {
                return error;
            }
            text = flag ? "T" : "F";
            return simdjson::SUCCESS;
        }
        case ondemand::json_type::null:
            // A null leaves the same empty text as an empty string. type() goes by the first
            // character alone, so the word itself is still checked.
            text.clear();
            return value.is_null() ? simdjson::SUCCESS : simdjson::INCORRECT_TYPE;
        default:
            // Arrays and objects are refused, so a nested value under a kept field fails the whole
            // read.
            return simdjson::INCORRECT_TYPE;
    }
}

simdjson::error_code ReadArray(ondemand::array data, std::vector<BodItem>& items) {
    for (auto element : data) {
        ondemand::object object;
        if (auto error = element.get_object().get(object)) {
            return error;
        }
        // The item is added before its fields are read, so an empty object still counts as one.
        // After an error the items so far stay in the vector, and ReadItems drops them.
        BodItem& item = items.emplace_back();
        for (auto field : object) {
            std::string_view key;
            if (auto error = field.unescaped_key().get(key)) {
                return error;
            }
            const int at = BodFieldIndex(key);
            if (at < 0) {
                continue;  // the iteration skips its value
            }
            if (auto error = ScalarText(field.value(), item[static_cast<std::size_t>(at)])) {
                return error;
            }
        }
    }
    return simdjson::SUCCESS;
}

}  // namespace

std::string_view Kernel() {
    return SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION);
}

std::optional<std::vector<BodItem>> ReadItems(const std::string& body) {
    std::vector<BodItem> items;
    ondemand::document document;
    ondemand::object envelope;
    if (Parser().iterate(Padded(body)).get(document) || document.get_object().get(envelope)) {
        return std::nullopt;
    }
    for (auto member : envelope) {
        std::string_view key;
        if (member.unescaped_key().get(key)) {
            return std::nullopt;
        }
        // A body without "data" gives an empty list, not nullopt; if the member is repeated, the
        // items of each are appended.
        if (key != "data") {
            continue;
        }
        ondemand::array data;
        if (member.value().get_array().get(data) || ReadArray(data, items)) {
            return std::nullopt;
        }
    }
    return items;
}

// Unlike ReadItems, this uses simdjson's throwing conversions, so a malformed body ends in
// simdjson::simdjson_error.
std::size_t CountValues(const std::string& body) {
    std::size_t values = 0;
    ondemand::document document = Parser().iterate(Padded(body));
    for (auto element : document["data"].get_array()) {
        for (auto field : element.get_object()) {
            const std::string_view key = field.unescaped_key();
            const std::string_view token = field.value().raw_json_token();
            // The sum depends on both views, so the compiler cannot drop either read.
            values += key.empty() || token.empty() ? 0 : 1;
        }
    }
    return values;
}

#if !SIMDJSON_CAN_ALWAYS_RUN_HASWELL
bool HaswellRuns() {
    // The lookup gives null for a kernel that was not compiled in, hence the test before the call.
    // Calling simdjson_haswell on a processor without AVX2 would stop at an illegal instruction.
    const simdjson::implementation* haswell = simdjson::get_available_implementations()["haswell"];
    return haswell != nullptr && haswell->supported_by_runtime_system();
}
#endif

}  // namespace tarnwick::bench::TARNWICK_SIMDJSON_KERNEL
