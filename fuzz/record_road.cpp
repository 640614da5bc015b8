/*
 * Groups records by type and decodes each group, dropping the results because only the run through
 * the decoder matters.
 */
#include "fuzz/record_road.hpp"

#include "model/record_decoder.hpp"
#include "model/record_groups.hpp"
#include "model/registry.hpp"

namespace tarnwick::fuzz {

void DecodeByRecordType(std::span<const Record> records) {
    for (const auto& [type, group] : GroupByRecordType(records)) {
        // Types without a layout are skipped.
        if (const Layout* layout = FindLayout(type)) {
            (void)DecodeRecords(*layout, group);
        }
    }
}

}  // namespace tarnwick::fuzz
