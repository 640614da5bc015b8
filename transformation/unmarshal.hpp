#pragma once

#include <vector>

#include "model/raw_response.hpp"
#include "model/record.hpp"
#include "platform/error.hpp"

namespace tarnwick {

// Reads one BMRS response into its records: the item elements of
// response/responseBody/responseList, in document order.
//
// Fails with the XML reader's error, with a shape error naming the element that is absent or of
// the wrong kind, or, when responseMetadata/errorType says "no content" in any letter case,
// with that text as received and ErrorKind::no_content.
Result<std::vector<Record>> ReadElexonRecords(const RawResponse& response);

// Reads one BMRS response into rows: its records (ReadElexonRecords, with its errors) made into
// rows of their record types' layouts (RowsOfRecords).
Result<ParsedResponse> ReadBmrsXml(const RawResponse& response);

// Takes the item records out of a document read by ReadXmlDocument; the item maps are moved out
// of `raw_body`, not copied.
Result<std::vector<Record>> ExtractRecords(Record& raw_body);

}  // namespace tarnwick
