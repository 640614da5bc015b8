/*
 * Checks the mappings of InsightsDatasets() against the record layouts they fill. The tests find a
 * dataset's layout by its record type, then the layout member that a mapped key names, and hold
 * that member's kind and key flag to what the mapping does with it. The last test looks datasets
 * up by message, including names that must find nothing.
 */
#include "model/insights_dataset.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/registry.hpp"

namespace tarnwick {
namespace {

// Compares keys exactly, case included. The result points into layout.members, or is null when no
// member has the key.
const Member* ExactMember(const Layout& layout, std::string_view key) {
    for (const Member& member : layout.members) {
        if (member.source_key == key) {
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
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        const InsightsMapping& mapping = dataset.mapping;
        SCOPED_TRACE(std::string{dataset.message});
        EXPECT_TRUE(messages.insert(dataset.message).second) << "declared twice";
        const Layout* layout = FindLayout(mapping.record_type);
        // ASSERT leaves the whole test here, as the lookups below dereference the layout; the
        // datasets after a failing one are then not checked.
        ASSERT_NE(layout, nullptr) << mapping.record_type << " is not a record layout";

        // Shared by the plain fields and the pivot columns, so a pivot column may not fill a key
        // that a plain field already fills.
        std::set<std::string_view> filled;
        for (const FieldMapping& field : mapping.fields) {
            const Member* member = ExactMember(*layout, field.legacy_key);
            ASSERT_NE(member, nullptr) << field.field << " -> " << field.legacy_key;
            EXPECT_TRUE(filled.insert(field.legacy_key).second) << field.legacy_key << " twice";
            if (field.conversion == FieldConversion::gb_clock) {
                EXPECT_TRUE(IsTimeKind(member->kind)) << field.legacy_key;
            }
            // Neither kind may be the target of a plain field, whatever its conversion.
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

// A unit key without "bmUnit" is filled from "nationalGridBmUnit"; a period span fills a key.
TEST(InsightsMappings, UnitKeysFallBackAndSpansFillAKeyMember) {
    // Counted so that the checks inside the branch cannot pass merely because no field is called
    // "bmUnit" any more.
    std::size_t unit_keys = 0;
    for (const InsightsDataset& dataset : InsightsDatasets()) {
        const InsightsMapping& mapping = dataset.mapping;
        SCOPED_TRACE(std::string{dataset.message});
        const Layout* layout = FindLayout(mapping.record_type);
        ASSERT_NE(layout, nullptr);
        for (const FieldMapping& field : mapping.fields) {
            if (field.field == "bmUnit") {
                ++unit_keys;
                EXPECT_EQ(field.fallback_field, "nationalGridBmUnit") << field.legacy_key;
                ASSERT_NE(ExactMember(*layout, field.legacy_key), nullptr);
                EXPECT_TRUE(ExactMember(*layout, field.legacy_key)->key) << field.legacy_key;
            }
        }
        EXPECT_FALSE(mapping.latest_wins.empty());
        if (mapping.period_span) {
            const Member* member = ExactMember(*layout, mapping.period_span->legacy_key);
            ASSERT_NE(member, nullptr);
            EXPECT_TRUE(member->key);
        }
    }
    // BOD, BOALF, PN, QPN, MILS, MELS, three run rates, nine dynamic parameters, UOU2T14D.
    EXPECT_EQ(unit_keys, 19u);
    // The loop checks a span only where one is declared, so this makes sure that at least BOALF
    // has one.
    ASSERT_NE(FindInsightsDataset("BOALF")->mapping.period_span, std::nullopt);
}

TEST(InsightsMappings, FindsADatasetByItsCatalogueRecordType) {
    ASSERT_NE(FindInsightsDataset("MELS"), nullptr);
    EXPECT_EQ(FindInsightsDataset("MELS")->mapping.record_type, "MEL");
    EXPECT_EQ(FindInsightsDataset("NTB")->mapping.record_type, "NDB");
    EXPECT_EQ(FindInsightsDataset("OCNMFW")->mapping.record_type, "WM");
    EXPECT_EQ(FindInsightsDataset("FOU2T52W")->endpoint.path, "/datasets/FOU2T3YW");
    // "NDB" is the record type of NTB and not a message, and "mels" differs from "MELS" in case,
    // so neither is found.
    for (const char* none : {"NDO", "NDB", "UOU2T52W", "mels"}) {
        EXPECT_EQ(FindInsightsDataset(none), nullptr) << none;
    }
}

}  // namespace
}  // namespace tarnwick
