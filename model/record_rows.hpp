#pragma once

// The records of a BMRS response made into rows: one group per record type, each decoded into
// the layout of its type.

#include <span>
#include <string>

#include "model/record.hpp"

namespace tarnwick {

// Groups the records by record type (GroupByRecordType) and decodes each group of a type with a
// layout into rows of it, in record type order. A group with a value that does not suit its
// member is kept as rejected, with the decoding error; the other groups are unaffected. Types
// without a layout are listed, and records without a type are counted but become nothing.
ParsedResponse RowsOfRecords(std::string service, std::span<const Record> records);

}  // namespace tarnwick
