#include "platform/task_group.hpp"

namespace tarnwick {

TaskGroup::~TaskGroup() {
    Join();
}

void TaskGroup::Start(Task task) {
    threads_.emplace_back([this, task = std::move(task)] {
        Status status = task();
        if (!status) {
            return;
        }
        std::lock_guard guard(lock_);
        if (!first_error_) {
            first_error_ = std::move(status);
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
    threads_.clear();
    cancel_.request_stop();
    std::lock_guard guard(lock_);
    return first_error_;
}

}  // namespace tarnwick
