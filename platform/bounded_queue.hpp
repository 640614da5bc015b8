#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "platform/error.hpp"

namespace tarnwick {

// A queue of at most `capacity` items between one writer and one reader. The writer closes it
// after its last item; the reader then takes what is left and learns that it is closed. When the
// run's cancellation signal is raised, a writer or reader that waits is released with an error,
// and every later Push or Pop fails at once.
template <class T>
class BoundedQueue {
  public:
    BoundedQueue(std::size_t capacity, std::stop_token cancel)
        : capacity_(capacity), cancel_(std::move(cancel)) {}

    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Puts an item in, waiting while the queue is full.
    Status Push(T item) {
        std::unique_lock lock(lock_);
        if (cancel_.stop_requested() ||
            !changed_.wait(lock, cancel_, [&] { return items_.size() < capacity_; })) {
            return Cancelled();
        }
        items_.push_back(std::move(item));
        changed_.notify_all();
        return kOk;
    }

    // Takes the next item, waiting while the queue is empty and open. An empty optional means
    // that the queue is closed and drained.
    Result<std::optional<T>> Pop() {
        std::unique_lock lock(lock_);
        if (cancel_.stop_requested() ||
            !changed_.wait(lock, cancel_, [&] { return !items_.empty() || closed_; })) {
            return Cancelled();
        }
        if (items_.empty()) {
            return std::optional<T>{};
        }
        std::optional<T> item{std::move(items_.front())};
        items_.pop_front();
        changed_.notify_all();
        return item;
    }

    void Close() {
        std::lock_guard lock(lock_);
        closed_ = true;
        changed_.notify_all();
    }

    // The run's cancellation signal that this queue answers to; a writer that waits for anything
    // else can stop waiting on it too.
    std::stop_token CancelToken() const { return cancel_; }

  private:
    static Error Cancelled() { return Error("the data run was cancelled", ErrorKind::cancelled); }

    const std::size_t capacity_;
    std::stop_token cancel_;
    std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace tarnwick
