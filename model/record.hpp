#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/layout.hpp"
#include "model/packed_rows.hpp"
#include "model/response_tag.hpp"
#include "platform/error.hpp"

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
    // Why none of the layout's records became rows: a value that does not suit its member. The
    // write reports it and stores nothing of the layout; the response's other layouts are stored.
    std::optional<Error> rejected = {};
};

// One parsed response: its service and the rows it made, one entry per layout.
struct ParsedResponse {
    std::string service;
    std::vector<LayoutRows> rows = {};
    // The record types of a BMRS response that have no layout, in name order; their records are
    // not stored.
    std::vector<std::string> unknown_types = {};
    // How many records or items the response held as read (rows for Insights, whose items that
    // meet on one row are one).
    std::size_t item_count = 0;
    // The tag of the response the rows were read from, as the walk set it.
    ResponseTag tag = {};
    // The rows are one part of a large answer, and its later parts follow. The answer's rows are
    // written as its parts arrive and committed with its last part, which carries the item count
    // of the whole answer; an earlier part counts none.
    bool more_parts = false;
};

// Takes an earlier part of an answer that its reader hands on while it goes on reading.
using PartSink = std::function<Status(ParsedResponse part)>;

}  // namespace tarnwick
