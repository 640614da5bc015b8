#pragma once

// The road of parsed records towards the database: grouped by record type as the saving stage
// groups them, and decoded into their layouts.

#include <span>

#include "model/record.hpp"

namespace tarnwick::fuzz {

// Decodes each record that names a known record type by that type's layout, all records of one
// type together.
void DecodeByRecordType(std::span<const Record> records);

}  // namespace tarnwick::fuzz
