/*
 * Checks how a service argument turns into a list of names from the catalogue: one name, a
 * comma-separated list, or the word for all of them. Each refusal is compared by its exact
 * message.
 */
#include "app/service_selection.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Names = std::vector<std::string>;

TEST(SelectServices, OneServiceAListOrAll) {
    const ServiceCatalogue catalogue = BmrsServices();
    struct Case {
        const char* given;
        Names expected;
    };
    // The order given is kept and a repeat is dropped at its later place: "FUELINST,FREQ,FUELINST"
    // gives FUELINST, then FREQ.
    const Case cases[] = {
        {"FREQ", {"FREQ"}},
        {"FREQ,FUELINST", {"FREQ", "FUELINST"}},
        {"FUELINST,FREQ,FUELINST", {"FUELINST", "FREQ"}},
    };
    for (const Case& c : cases) {
        Result<Names> selected = SelectServices(c.given, catalogue);
        ASSERT_TRUE(selected) << c.given << ": " << selected.error().text();
        EXPECT_EQ(*selected, c.expected) << c.given;
    }

    Result<Names> all = SelectServices("all", catalogue);
    ASSERT_TRUE(all);
    Names listed;
    // The result for "all" must follow the catalogue's own iteration order.
    for (const auto& [name, config] : catalogue) {
        listed.push_back(name);
    }
    EXPECT_EQ(*all, listed);
    EXPECT_EQ(all->size(), 22u);
}

TEST(SelectServices, TheFirstUnknownNameIsRefusedWithItsOwnMessage) {
    struct Case {
        const char* given;
        const char* message;
    };
    // A trailing comma leaves an empty last name, names are case-sensitive, and "all" has its
    // special meaning only when it stands alone.
    const Case cases[] = {
        {"NOPE", "service 'NOPE' is not supported"},
        {"FREQ,NOPE,BOD", "service 'NOPE' is not supported"},
        {"FREQ,", "service '' is not supported"},
        {"freq", "service 'freq' is not supported"},
        {"FREQ,all", "service 'all' is not supported"},
    };
    for (const Case& c : cases) {
        Result<Names> selected = SelectServices(c.given, BmrsServices());
        ASSERT_FALSE(selected) << c.given;
        EXPECT_EQ(selected.error().text(), c.message);
    }
}

}  // namespace
}  // namespace tarnwick
