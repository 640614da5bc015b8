#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnwick {

// A channel without room: a send waits until a receiver has taken the message.
template <class T>
class UnbufferedChannel {
  public:
    using Clock = std::chrono::steady_clock;

    // Offers `message` and returns once a receiver has taken it (waits forever if none comes).
    void Send(T message) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !offered_.has_value(); });
        offered_ = std::move(message);
        std::uint64_t ticket = ++sent_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return taken_ >= ticket; });
    }

    // Takes a message offered before `deadline`; with no deadline, waits as long as it takes.
    std::optional<T> ReceiveUntil(std::optional<Clock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        auto offered = [&] { return offered_.has_value(); };
        if (deadline) {
            if (!changed_.wait_until(lock, *deadline, offered)) {
                return std::nullopt;
            }
        } else {
            changed_.wait(lock, offered);
        }
        std::optional<T> message = std::move(offered_);
        offered_.reset();
        ++taken_;
        changed_.notify_all();
        return message;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> offered_;
    std::uint64_t sent_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace tarnwick
