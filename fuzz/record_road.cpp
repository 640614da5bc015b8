#include "fuzz/record_road.hpp"

#include <functional>
#include <map>
#include <vector>

#include "loading/models/record_decoder.hpp"
#include "loading/models/registry.hpp"

namespace tarnwick::fuzz {

void DecodeByRecordType(std::span<const Record> records) {
    std::map<const Layout*, std::vector<std::reference_wrapper<const Record>>> groups;
    for (const Record& record : records) {
        auto type = record.find("recordType");
        if (type == record.end() || !type->second.IsText()) {
            continue;
        }
        if (const Layout* layout = FindLayout(type->second.Text())) {
            groups[layout].push_back(std::cref(record));
        }
    }
    for (const auto& [layout, group] : groups) {
        (void)DecodeRecords(*layout, group);
    }
}

}  // namespace tarnwick::fuzz
