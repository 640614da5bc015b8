#include "platform/byte_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// The share Admit(path) gives within a tenth of a second; nothing when it still waits then (the
// wait is stopped).
std::shared_ptr<BudgetHold> AdmitAtOnce(ByteBudget& budget, const std::string& path) {
    std::stop_source stop;
    auto admitted =
        std::async(std::launch::async, [&] { return budget.Admit(path, stop.get_token()); });
    if (admitted.wait_for(100ms) != std::future_status::ready) {
        stop.request_stop();
    }
    return admitted.get();
}

// A budget of 20 bytes. An answer is expected to be as large as the largest from its path so far,
// or a quarter of the budget; it is let in when that fits beside what is held and what the answers
// being received still expect, or when nothing is held or received at all.
TEST(ByteBudget, LetsInWhatFitsBesideWhatIsHeldAndExpected) {
    ByteBudget budget(20);
    std::shared_ptr<BudgetHold> first = AdmitAtOnce(budget, "/a");
    ASSERT_NE(first, nullptr);
    first->Received(16);
    EXPECT_EQ(AdmitAtOnce(budget, "/b"), nullptr) << "16 held and 5 expected";

    first->Arrived();
    first->Release(12);
    std::shared_ptr<BudgetHold> second = AdmitAtOnce(budget, "/a");
    ASSERT_NE(second, nullptr) << "4 held and 16 expected";
    EXPECT_EQ(AdmitAtOnce(budget, "/b"), nullptr) << "4 held, 16 still to come, 5 expected";

    second->Received(40);
    second->Arrived();
    EXPECT_EQ(budget.Held(), 44u);
    first.reset();
    second.reset();
    EXPECT_EQ(budget.Held(), 0u);

    std::shared_ptr<BudgetHold> large = AdmitAtOnce(budget, "/a");
    ASSERT_NE(large, nullptr) << "40 expected, more than the budget, and nothing else";
    EXPECT_EQ(AdmitAtOnce(budget, "/b"), nullptr) << "40 still to come";
}

}  // namespace
}  // namespace tarnwick
