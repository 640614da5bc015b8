/*
 * Each task's thread records its own failure under the lock, and Join gathers the threads before
 * reading the outcome.
 */
#include "platform/task_group.hpp"

namespace tarnwick {

TaskGroup::~TaskGroup() {
    (void)Join();
}

void TaskGroup::Start(Task task) {
    threads_.emplace_back([this, task = std::move(task)] {
        Status status = task();
        if (status.ok()) {
            return;
        }
        std::lock_guard guard(lock_);
        if (outcome_.ok()) {
            outcome_ = std::move(status);
            cancel_.request_stop();
        }
    });
}

Status TaskGroup::Join() {
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    // With the list emptied, the destructor's Join after an explicit one finds nothing to join.
    threads_.clear();
    cancel_.request_stop();
    std::lock_guard guard(lock_);
    return outcome_;
}

}  // namespace tarnwick
