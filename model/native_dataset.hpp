#pragma once

// An Insights dataset stored in its own typed table in the schema "insights": where a settlement
// date is asked of it, its columns, the key that keeps its distinct items apart and the revision
// that orders versions of one key. The request builder, the reader, the table builder and the
// writer all read these declarations; no dataset has code of its own.

#include <string>
#include <string_view>
#include <vector>

#include "model/insights_endpoint.hpp"
#include "model/unique_key.hpp"

namespace tarnwick {

enum class NativeType {
    text,
    date,
    timestamptz,
    smallint,
    integer,
    bigint,
    float8,
    boolean,
    jsonb
};

struct NativeColumn {
    // The item's JSON field. A nested object's field is written "pairVolumes.negative1". A name in
    // braces, "{bidOffer}", is not an item field but the value of that parameter in the request
    // path ("bid" or "offer").
    std::string_view field;
    std::string_view column;  // snake_case column name
    NativeType type;
    bool nullable = false;  // the schema marks the field nullable: the column takes NULL
};

struct NativeDataset {
    std::string_view code;     // "AGPT": table insights.agpt
    std::string_view summary;  // one line on what it holds, for `services --tables insights`
    // The path may hold {D} (the settlement date), {bidOffer} (asked once per side: bid, offer)
    // and {P} (asked once per settlement period of D). InsightsQuery::path_only asks no query.
    // The answer may be a bare array or {"data": [...]}; both are read.
    InsightsEndpoint endpoint;
    std::vector<NativeColumn> columns;  // in the schema's order; created_on and updated_on follow
    std::vector<NativeKeyPart> key;
    // Compared left to right: a stored row is replaced only by an item whose revision is the same
    // or later. Empty: the latest load replaces the row.
    std::vector<NativeRevisionPart> revision = {};
    // The legacy service names whose `-s` means this dataset (e.g. "PHYBMDATA" for BOALF).
    std::vector<std::string_view> legacy_services = {};
};

// Every native dataset, in the order `services --tables insights` lists them.
const std::vector<NativeDataset>& NativeDatasets();

// The dataset of a code (letter case counts), or null.
const NativeDataset* FindNativeDataset(std::string_view code);

// "insights.agpt" for AGPT: the schema-qualified table, also the ledger's record type.
std::string NativeTableName(const NativeDataset& dataset);

}  // namespace tarnwick
