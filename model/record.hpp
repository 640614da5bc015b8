#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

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

// One parsed response: its service and its records in document order.
struct ParsedData {
    std::string ServiceName;
    std::vector<Record> Body;
};

}  // namespace tarnwick
