/*
 * Connects a record type to its layout: the Model found by name decodes a group's JSON and stores
 * the rows.
 */
#include "loading/db/registry.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "loading/db/upsert.hpp"
#include "loading/models/record_decoder.hpp"
#include "loading/models/registry.hpp"

namespace tarnwick {

Status LayoutModel::Create(std::string_view json, DbSession& db) const {
    Result<std::vector<Row>> rows = DecodeRecords(*layout_, json);
    if (!rows) {
        return rows.error();
    }
    // Reached only once the whole array is decoded, so one bad record keeps its entire group out.
    return InsertWithUpdateOnConflict(db, *layout_, std::move(*rows));
}

std::unique_ptr<Model> getModelByName(std::string_view recordType) {
    if (const Layout* layout = FindLayout(recordType)) {
        return std::make_unique<LayoutModel>(*layout);
    }
    std::string line = fmt::format("{} message is not accounted for\n", recordType);
    // The line is built first and written in one call, which keeps lines from groups saved at the
    // same time from mixing.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return nullptr;
}

const std::vector<Layout>& getSliceOfModels() {
    return AllLayouts();
}

}  // namespace tarnwick
