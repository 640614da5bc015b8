/*
 * Checks the Insights mapping table against the record layouts it fills, without any network or
 * sample data. The first test walks all mappings, finds each one's layout through the registry and
 * tries every target key against that layout's members, so a misspelt key or an unsuitable kind
 * fails here. The second pins down how a dataset code is looked up.
 */
#include "model/insights_mapping.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/registry.hpp"

namespace tarnwick {
namespace {

// Compares the key byte for byte, so a key differing only in case counts as missing; the pointer
// returned points into the layout.
const Member* ExactMember(const Layout& layout, std::string_view key) {
    for (const Member& member : layout.members) {
        if (member.json_key == key) {
            return &member;
        }
    }
    return nullptr;
}

bool IsTimeKind(ValueKind kind) {
    return kind == ValueKind::elexon_time || kind == ValueKind::elexon_time_without_seconds ||
           kind == ValueKind::elexon_date || kind == ValueKind::elexon_clock_time;
}

TEST(InsightsMappings, EveryMappedKeyIsAMemberOfItsLayout) {
    std::set<std::string_view> messages;
    for (const InsightsMapping& mapping : InsightsMappings()) {
        SCOPED_TRACE(std::string{mapping.message});
        EXPECT_TRUE(messages.insert(mapping.message).second) << "declared twice";
        const Layout* layout = FindLayout(mapping.record_type);
        // Fatal, as the layout is dereferenced below; a failure ends the whole test, leaving later
        // mappings unchecked.
        ASSERT_NE(layout, nullptr) << mapping.record_type << " is not a record layout";

        // Shared by plain fields and pivot columns, so a key filled once by each is also caught as
        // a duplicate.
        std::set<std::string_view> filled;
        for (const FieldMapping& field : mapping.fields) {
            const Member* member = ExactMember(*layout, field.legacy_key);
            ASSERT_NE(member, nullptr) << field.field << " -> " << field.legacy_key;
            EXPECT_TRUE(filled.insert(field.legacy_key).second) << field.legacy_key << " twice";
            if (field.conversion == FieldConversion::gb_clock) {
                EXPECT_TRUE(IsTimeKind(member->kind)) << field.legacy_key;
            }
            EXPECT_NE(member->kind, ValueKind::identity) << field.legacy_key;
            EXPECT_NE(member->kind, ValueKind::instant) << field.legacy_key;
        }
        if (mapping.pivot) {
            for (const FieldMapping& column : mapping.pivot->columns) {
                const Member* member = ExactMember(*layout, column.legacy_key);
                ASSERT_NE(member, nullptr) << column.field << " -> " << column.legacy_key;
                EXPECT_EQ(member->kind, ValueKind::float64) << column.legacy_key;
                EXPECT_TRUE(filled.insert(column.legacy_key).second) << column.legacy_key;
            }
        }
    }
}

TEST(InsightsMappings, FindsADatasetByItsCatalogueRecordType) {
    ASSERT_NE(FindInsightsMapping("MELS"), nullptr);
    EXPECT_EQ(FindInsightsMapping("MELS")->record_type, "MEL");
    EXPECT_EQ(FindInsightsMapping("NTB")->record_type, "NDB");
    EXPECT_EQ(FindInsightsMapping("OCNMFW")->record_type, "WM");
    // NDB is what NTB maps to, yet finds nothing itself: the lookup goes by message, not record
    // type, and "mels" shows that case counts.
    for (const char* none : {"NDO", "NDB", "FOU2T52W", "UOU2T52W", "mels"}) {
        EXPECT_EQ(FindInsightsMapping(none), nullptr) << none;
    }
}

}  // namespace
}  // namespace tarnwick
