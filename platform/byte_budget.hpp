#pragma once

// A budget of bytes for the answers of a run: those received and not yet read, and those being
// received. A request is sent only when the budget has room for the answer it expects: the
// largest answer seen so far from the same address path, or a quarter of the budget before any. So
// a run holds about the budget whatever the number of requests it may have in flight: many small
// answers at once, or large ones one after another. A request waits before it is sent, never
// with its answer half received (a server may give up on a reader that stops). When nothing is
// held or in flight, a request is sent whatever it expects, so one answer larger than the whole
// budget still arrives.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace tarnwick {

class ByteBudget;

// The share of one answer. It counts the bytes received, gives them back as they are read, and
// gives back the rest when it is destroyed. Safe for use from several threads.
class BudgetHold {
  public:
    ~BudgetHold();
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;

    // Counts `bytes` more of the answer as received.
    void Received(std::size_t bytes);
    // The whole answer has arrived: its size is what later answers from its path expect.
    void Arrived();
    // Gives back `bytes` of what has been received (at most all of it), once read.
    void Release(std::size_t bytes);

  private:
    friend class ByteBudget;
    struct Shared;

    BudgetHold(std::shared_ptr<Shared> shared, std::uint64_t order, std::string path)
        : shared_(std::move(shared)), order_(order), path_(std::move(path)) {}

    std::shared_ptr<Shared> shared_;
    const std::uint64_t order_;
    const std::string path_;
    std::size_t held_ = 0;  // guarded by the shared lock
};

class ByteBudget {
  public:
    explicit ByteBudget(std::size_t bytes);

    // Waits until an answer from `path` (an address without its query) fits, and returns its
    // share; nothing when `stop` is raised first.
    std::shared_ptr<BudgetHold> Admit(const std::string& path, std::stop_token stop = {});

    // The bytes received and not yet given back.
    std::size_t Held() const;

  private:
    std::shared_ptr<BudgetHold::Shared> shared_;
};

// What the shares of one budget have in common; it lives as long as the budget or any share.
struct BudgetHold::Shared {
    // An answer being received: the bytes it is expected to reach, and those received so far.
    struct Receiving {
        std::size_t expected = 0;
        std::size_t received = 0;
    };

    // An answer from a path not seen before is expected to take this share of the budget: the
    // first requests of a run go a few at a time, whatever they bring.
    static constexpr std::size_t kUnknownShare = 4;

    explicit Shared(std::size_t bytes) : capacity(bytes) {}

    // What is held and what the answers being received are still expected to bring.
    std::size_t CommittedLocked() const;
    bool FitsLocked(const std::string& path) const;
    std::size_t ExpectedLocked(const std::string& path) const;

    const std::size_t capacity;
    mutable std::mutex lock;
    std::condition_variable_any changed;
    std::size_t held = 0;
    std::uint64_t admitted = 0;
    std::map<std::uint64_t, Receiving> receiving;
    std::map<std::string, std::size_t> largest_of_path;
};

}  // namespace tarnwick
