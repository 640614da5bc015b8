#include "platform/bounded_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarnwick {
namespace {

TEST(BoundedQueue, ClosedQueueYieldsItsItemsThenReportsClosed) {
    std::stop_source cancel;
    BoundedQueue<int> queue(2, cancel.get_token());
    ASSERT_TRUE(queue.Push(1).ok());
    ASSERT_TRUE(queue.Push(2).ok());
    queue.Close();
    EXPECT_EQ(queue.Pop().value(), std::optional<int>(1));
    EXPECT_EQ(queue.Pop().value(), std::optional<int>(2));
    EXPECT_EQ(queue.Pop().value(), std::nullopt);
}

TEST(BoundedQueue, FullQueueMakesTheWriterWaitForTheReader) {
    std::stop_source cancel;
    BoundedQueue<int> queue(1, cancel.get_token());
    ASSERT_TRUE(queue.Push(1).ok());
    std::atomic<bool> pushed = false;
    std::thread writer([&] {
        EXPECT_TRUE(queue.Push(2).ok());
        pushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed);
    EXPECT_EQ(queue.Pop().value(), std::optional<int>(1));
    writer.join();
    EXPECT_EQ(queue.Pop().value(), std::optional<int>(2));
}

TEST(BoundedQueue, CancellationReleasesAWaitingWriterAndReader) {
    std::stop_source cancel;
    BoundedQueue<int> full(1, cancel.get_token());
    BoundedQueue<int> empty(1, cancel.get_token());
    ASSERT_TRUE(full.Push(1).ok());
    std::thread writer([&] {
        Status err = full.Push(2);
        ASSERT_FALSE(err.ok());
        EXPECT_EQ(err.error().kind(), ErrorKind::cancelled);
    });
    std::thread reader([&] {
        auto item = empty.Pop();
        ASSERT_FALSE(item);
        EXPECT_EQ(item.error().kind(), ErrorKind::cancelled);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel.request_stop();
    writer.join();
    reader.join();
    EXPECT_FALSE(full.Push(3).ok());
}

}  // namespace
}  // namespace tarnwick
