/*
 * Turns a BMRS XML body into records and then into rows. ReadBmrsXml calls ReadElexonRecords,
 * which parses the joined body into a local document and has ExtractRecords walk down it one level
 * at a time through ChildRecord. A failing step returns at once, so the first missing or wrong
 * element is the one reported. Item records are moved out of the document, which is spent
 * afterwards.
 */
#include "transformation/unmarshal.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "model/record_rows.hpp"
#include "transformation/xml_document.hpp"

namespace tarnwick {
namespace {

std::string_view KindOf(const RecordValue& value) {
    if (value.IsText()) {
        return value.Text().empty() ? "an empty element" : "text";
    }
    return value.IsList() ? "a repeated element" : "child elements";
}

// The child `name` of `parent`, which must be an element with attributes or children.
Result<Record*> ChildRecord(Record& parent, std::string_view parent_name, std::string_view name) {
    const auto child = parent.find(name);
    if (child == parent.end()) {
        return Error(
            fmt::format("expected element \"{}\" in \"{}\", found none", name, parent_name));
    }
    if (!child->second.IsRecord()) {
        return Error(fmt::format("expected element \"{}\" to hold child elements, found {}", name,
                                 KindOf(child->second)));
    }
    // Points into `parent`, so it holds only while the document and this entry live.
    return &child->second.AsRecord();
}

bool SaysNoContent(const Record& metadata) {
    const auto error_type = metadata.find("errorType");
    if (error_type == metadata.end() || !error_type->second.IsText()) {
        return false;
    }
    // A copy is lowered, so the caller can still report the text as received; only A to Z change,
    // 'N' (78) becoming 'n' (110).
    std::string lowered = error_type->second.Text();
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return lowered == "no content";
}

}  // namespace

Result<std::vector<Record>> ExtractRecords(Record& raw_body) {
    // An empty document has no first element to name, so it is left to ChildRecord below, which
    // reports "response" as not found.
    if (raw_body.find("response") == raw_body.end() && !raw_body.empty()) {
        return Error(fmt::format("expected element \"response\" at the root, found \"{}\"",
                                 raw_body.begin()->first));
    }
    Result<Record*> response = ChildRecord(raw_body, "document", "response");
    if (!response) {
        return response.error();
    }
    Result<Record*> metadata = ChildRecord(**response, "response", "responseMetadata");
    if (!metadata) {
        return metadata.error();
    }
    // Tested before responseBody is looked for, so an answer without a body yields
    // ErrorKind::no_content and not a shape error.
    if (SaysNoContent(**metadata)) {
        return Error((**metadata)["errorType"].Text(), ErrorKind::no_content);
    }
    Result<Record*> body = ChildRecord(**response, "response", "responseBody");
    if (!body) {
        return body.error();
    }
    Result<Record*> list = ChildRecord(**body, "responseBody", "responseList");
    if (!list) {
        return list.error();
    }

    const auto items = (*list)->find("item");
    if (items == (*list)->end()) {
        return Error("expected element \"item\" in \"responseList\", found none");
    }
    std::vector<Record> records;
    // A lone item is held as a record and not as a list of one, so it is returned here by itself.
    if (items->second.IsRecord()) {
        records.push_back(std::move(items->second.AsRecord()));
        return records;
    }
    if (!items->second.IsList()) {
        return Error(fmt::format("expected element \"item\" to hold child elements, found {}",
                                 KindOf(items->second)));
    }
    RecordList& members = items->second.AsList();
    records.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!members[i].IsRecord()) {
            return Error(
                fmt::format("expected element \"item\" number {} to hold child elements, found {}",
                            i + 1, KindOf(members[i])));
        }
        // Moving starts before later members are checked: if item 3 is text, items 1 and 2 have
        // already left `raw_body` when the error returns.
        records.push_back(std::move(members[i].AsRecord()));
    }
    return records;
}

Result<std::vector<Record>> ReadElexonRecords(const RawResponse& response) {
    Result<Record> document = ReadXmlDocument(response.body.Joined());
    if (!document) {
        return document.error();
    }
    return ExtractRecords(*document);
}

Result<ParsedResponse> ReadBmrsXml(const RawResponse& response) {
    Result<std::vector<Record>> records = ReadElexonRecords(response);
    if (!records) {
        return records.error();
    }
    return RowsOfRecords(response.service, *records);
}

}  // namespace tarnwick
