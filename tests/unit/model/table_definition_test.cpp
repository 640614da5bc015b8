#include "model/table_definition.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/registry.hpp"

namespace tarnwick {
namespace {

// The CREATE TABLE statement of every layout, in registry order, is compared with a file written
// by hand from the record catalogue: every member, its order, column, type and key flag.
TEST(CreateTableStatement, MatchesTheHandWrittenStatementsOfAll52Tables) {
    std::ifstream file(std::string(TARNWICK_SOURCE_DIR) + "/testdata/models/create_tables.sql");
    ASSERT_TRUE(file) << "cannot open testdata/models/create_tables.sql";
    std::vector<std::string> expected;
    for (std::string line; std::getline(file, line);) {
        expected.push_back(line);
    }

    const std::vector<Layout>& layouts = AllLayouts();
    ASSERT_EQ(expected.size(), layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(CreateTableStatement(layouts[i]), expected[i])
            << "layout " << layouts[i].name << " (line " << i + 1 << ")";
    }
}

TEST(CreateTableStatement, KeyColumnsFollowMemberOrder) {
    const Layout* daid = FindLayout("DAID");
    ASSERT_NE(daid, nullptr);
    EXPECT_EQ(KeyColumns(*daid), (std::vector<std::string_view>{
                                     "nationalBoundaryIdentifier", "settlementDate",
                                     "settlementPeriod", "publishingPeriodCommencingTime"}));
}

TEST(QuoteIdentifier, DoublesAnEmbeddedQuote) {
    EXPECT_EQ(QuoteIdentifier("FREQ"), "\"FREQ\"");
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace tarnwick
