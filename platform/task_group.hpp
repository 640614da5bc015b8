#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/error.hpp"

namespace tarnwick {

// Runs tasks side by side on threads of their own. The first task to fail has its error kept
// and the shared cancellation signal raised; later errors are dropped. Join() joins every task,
// raises the signal if no task did, and returns the kept error.
class TaskGroup {
  public:
    using Task = std::function<Status()>;

    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup();

    // The cancellation signal that every task of the group may watch.
    std::stop_token Token() const { return cancel_.get_token(); }

    // Starts `task` on a thread of its own.
    void Start(Task task);
    Status Join();

  private:
    std::stop_source cancel_;
    std::mutex lock_;
    Status outcome_;  // success, or the error of the first task to fail
    std::vector<std::thread> threads_;
};

}  // namespace tarnwick
