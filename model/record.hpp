#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/layout.hpp"
#include "model/packed_rows.hpp"

namespace tarnwick {

struct RecordValue;

// An XML element read into a map: child element names, "-attribute" names and "#text".
using Record = std::map<std::string, RecordValue, std::less<>>;
// The values of a name that occurs more than once in one element, in document order.
using RecordList = std::vector<RecordValue>;

// Text, a nested record, or a list. Every leaf is text exactly as written in the document.
struct RecordValue {
    std::variant<std::string, Record, RecordList> value;

    bool IsText() const { return std::holds_alternative<std::string>(value); }
    bool IsRecord() const { return std::holds_alternative<Record>(value); }
    bool IsList() const { return std::holds_alternative<RecordList>(value); }
    const std::string& Text() const { return std::get<std::string>(value); }
    const Record& AsRecord() const { return std::get<Record>(value); }
    Record& AsRecord() { return std::get<Record>(value); }
    const RecordList& AsList() const { return std::get<RecordList>(value); }
    RecordList& AsList() { return std::get<RecordList>(value); }
};

// Rows of one layout, decoded by their reader and ready for the statement parameters.
struct LayoutRows {
    const Layout* layout = nullptr;
    PackedRows rows;
};

// One parsed response: its service, and either the records of a BMRS response in document order,
// each naming its record type, or the rows an Insights response made of its dataset's layout.
struct ParsedData {
    std::string ServiceName;
    std::vector<Record> Body;
    std::optional<LayoutRows> Rows = {};

    // How many records or rows the response holds.
    std::size_t Count() const { return Body.size() + (Rows ? Rows->rows.size() : 0); }
};

}  // namespace tarnwick
