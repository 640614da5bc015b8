/*
 * Builds one Layout per native dataset on first use and keeps the set for the rest of the process,
 * with lookup by dataset or by name. BuildLayouts fills a store of texts and layouts, Store holds
 * it in a function static, and the public functions read through that. The layouts hold views into
 * the store's own strings, so the two must stay together.
 */
#include "model/native_layouts.hpp"

#include <deque>
#include <string>

namespace tarnwick {
namespace {

struct NativeLayoutStore {
    // A deque, because emplace_back leaves its earlier elements where they are. In a growing
    // vector the strings would move, and views into short ones would dangle.
    std::deque<std::string> names;  // the texts the layouts' views point into
    std::vector<Layout> layouts;
};

NativeLayoutStore BuildLayouts() {
    NativeLayoutStore store;
    for (const NativeDataset& dataset : NativeDatasets()) {
        const std::string& label = store.names.emplace_back(NativeTableName(dataset));
        const std::string_view name = label;
        // The table name is the full name without the schema and its dot: "insights" has 8
        // characters, so "insights.agpt" is cut at 9 and gives "agpt".
        Layout layout{.name = name,
                      .table = name.substr(kNativeSchema.size() + 1),
                      .members = {},
                      .schema = kNativeSchema,
                      .unique_key = dataset.key,
                      .revision = dataset.revision};
        for (const NativeColumn& column : dataset.columns) {
            layout.members.push_back(Member{.name = column.field,
                                            .source_key = column.field,
                                            .column = column.column,
                                            .kind = NativeKind(column.type),
                                            .key = false,
                                            .nullable = column.nullable});
        }
        // These two columns have an empty source key, as no field of the dataset fills them. Their
        // names are literals, so the views need no place in the store.
        for (std::string_view stamp : {"created_on", "updated_on"}) {
            layout.members.push_back(Member{.name = stamp,
                                            .source_key = {},
                                            .column = stamp,
                                            .kind = ValueKind::instant,
                                            .key = false});
        }
        store.layouts.push_back(std::move(layout));
    }
    return store;
}

const NativeLayoutStore& Store() {
    static const NativeLayoutStore store = BuildLayouts();
    return store;
}

}  // namespace

const std::vector<Layout>& NativeLayouts() {
    return Store().layouts;
}

const Layout& NativeLayoutOf(const NativeDataset& dataset) {
    // The index comes from the address, so the argument must be the element of NativeDatasets()
    // itself; a copy of it would give a meaningless index.
    return NativeLayouts()[static_cast<std::size_t>(&dataset - NativeDatasets().data())];
}

const Layout* FindNativeLayout(std::string_view name) {
    for (const Layout& layout : NativeLayouts()) {
        if (layout.name == name) {
            return &layout;
        }
    }
    return nullptr;
}

ValueKind NativeKind(NativeType type) {
    switch (type) {
        case NativeType::text:
            return ValueKind::text;
        case NativeType::date:
            return ValueKind::date;
        case NativeType::timestamptz:
            return ValueKind::timestamptz;
        case NativeType::smallint:
            return ValueKind::int16;
        case NativeType::integer:
            return ValueKind::int32;
        case NativeType::bigint:
            return ValueKind::int64;
        case NativeType::float8:
            return ValueKind::float8;
        case NativeType::boolean:
            return ValueKind::boolean;
        case NativeType::jsonb:
            return ValueKind::jsonb;
    }
    // Reached only by a value that is none of the enumerators above.
    return ValueKind::text;
}

}  // namespace tarnwick
