#pragma once

// For tests: a Record as JSON, so that expected records can be written as JSON literals.

#include <nlohmann/json.hpp>

#include "model/record.hpp"

namespace tarnwick {

inline nlohmann::json RecordValueAsJson(const RecordValue& value) {
    if (value.IsText()) {
        return value.Text();
    }
    nlohmann::json json;
    if (value.IsList()) {
        json = nlohmann::json::array();
        for (const RecordValue& member : value.AsList()) {
            json.push_back(RecordValueAsJson(member));
        }
        return json;
    }
    json = nlohmann::json::object();
    for (const auto& [key, member] : value.AsRecord()) {
        json[key] = RecordValueAsJson(member);
    }
    return json;
}

inline nlohmann::json RecordAsJson(const Record& record) {
    return RecordValueAsJson(RecordValue{record});
}

}  // namespace tarnwick
