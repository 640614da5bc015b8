#include "loading/native_table_creation.hpp"

#include <gtest/gtest.h>

#include "model/native_layouts.hpp"
#include "tests/support/test_database.hpp"

namespace tarnwick {
namespace {

// Every declared native table, its columns and its key index are made in an empty database, and
// made again over themselves without a fault.
TEST(NativeTableCreation, EveryDeclaredTableAndKeyIsMadeAndMadeAgain) {
    TARNWICK_REQUIRE_PG_SERVER(server);
    testing::TestDatabase database(server);
    auto session = DbSession::Open(database.Options(), SessionOptions{});
    ASSERT_TRUE(session) << session.error().text();
    std::vector<const Layout*> layouts;
    for (const Layout& layout : NativeLayouts()) {
        layouts.push_back(&layout);
    }
    for (int round = 0; round < 2; ++round) {
        Status made = CreateNativeTables(**session, layouts);
        ASSERT_TRUE(made) << made.error().text();
    }
    EXPECT_EQ(database.Scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'insights'"),
              std::to_string(layouts.size()));
    EXPECT_EQ(database.Scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = 'insights' AND "
                              "indexdef LIKE 'CREATE UNIQUE INDEX%NULLS NOT DISTINCT'"),
              std::to_string(layouts.size()));
}

}  // namespace
}  // namespace tarnwick
