/*
 * Checks that a TaskGroup's Join waits for its tasks and returns the first error, and that its
 * stop token is raised by a failure and also after a join without one.
 */
#include "platform/task_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarnwick {
namespace {

TEST(TaskGroup, KeepsTheFirstErrorAndRaisesTheSignal) {
    TaskGroup group;
    std::atomic<bool> released = false;
    group.Start([] { return Status{Error("first")}; });
    group.Start([&]() -> Status {
        // Waits for the signal that the first failure raises, then fails later.
        while (!group.Token().stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        released = true;
        return Error("second");
    });
    Status err = group.Join();
    // The second task cannot fail before the first has raised the signal, so which error comes
    // first is fixed.
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.error().text(), "first");
    // Shows that Join waited for the second task as well.
    EXPECT_TRUE(released);
}

TEST(TaskGroup, JoinWithoutErrorsSucceedsAndRaisesTheSignal) {
    TaskGroup group;
    std::atomic<int> ran = 0;
    for (int i = 0; i < 3; ++i) {
        group.Start([&] {
            ++ran;
            return kOk;
        });
    }
    EXPECT_TRUE(group.Join().ok());
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(group.Token().stop_requested());
}

}  // namespace
}  // namespace tarnwick
