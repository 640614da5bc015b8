#pragma once

#include <condition_variable>
#include <mutex>

namespace tarnwick {

// A counter that one side raises and another counts down; Wait() returns once it is zero.
class WaitGroup {
  public:
    void Add(int delta) {
        std::lock_guard guard(lock_);
        count_ += delta;
        if (count_ <= 0) {
            zero_.notify_all();
        }
    }
    void Done() { Add(-1); }
    void Wait() {
        std::unique_lock lock(lock_);
        zero_.wait(lock, [&] { return count_ <= 0; });
    }
    bool IsZero() const {
        std::lock_guard guard(lock_);
        return count_ <= 0;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable zero_;
    int count_ = 0;
};

}  // namespace tarnwick
