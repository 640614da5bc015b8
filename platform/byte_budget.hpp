#pragma once

// A budget of bytes that several holders draw on: the answers a run has received and not yet
// read. A holder beyond the budget waits until others give bytes back, except the oldest holder,
// which may always take more: so one answer larger than the whole budget still arrives, and
// holders that each wait for the others can never stop one another for good.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace tarnwick {

class ByteBudget;

// One holder's share of a budget; it gives back what it holds when it is destroyed. Safe for use
// from several threads.
class BudgetHold {
  public:
    ~BudgetHold();
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;

    // Takes `bytes` when the budget has room for them, or when this is the oldest holder; false
    // (nothing taken) otherwise.
    bool Take(std::size_t bytes);
    // Whether Take(bytes) would succeed now.
    bool CouldTake(std::size_t bytes) const;
    // Gives back `bytes` of what this holder holds (at most all of it).
    void Release(std::size_t bytes);

  private:
    friend class ByteBudget;
    struct Shared;

    BudgetHold(std::shared_ptr<Shared> shared, std::uint64_t order)
        : shared_(std::move(shared)), order_(order) {}

    std::shared_ptr<Shared> shared_;
    const std::uint64_t order_;
    std::size_t held_ = 0;  // guarded by the shared lock
};

class ByteBudget {
  public:
    explicit ByteBudget(std::size_t bytes);

    // A new holder, younger than every holder opened before it.
    std::shared_ptr<BudgetHold> Open();

    // What all holders hold now.
    std::size_t Held() const;

  private:
    std::shared_ptr<BudgetHold::Shared> shared_;
};

// What the holders of one budget share; it lives as long as the budget or any holder.
struct BudgetHold::Shared {
    explicit Shared(std::size_t bytes) : capacity(bytes) {}

    bool MayTakeLocked(std::uint64_t order, std::size_t bytes) const {
        return held + bytes <= capacity || (!open.empty() && *open.begin() == order);
    }

    const std::size_t capacity;
    mutable std::mutex lock;
    std::size_t held = 0;
    std::uint64_t opened = 0;
    std::set<std::uint64_t> open;  // the orders of the holders alive
};

}  // namespace tarnwick
