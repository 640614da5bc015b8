#include "platform/byte_budget.hpp"

#include <algorithm>

namespace tarnwick {

BudgetHold::~BudgetHold() {
    std::lock_guard held(shared_->lock);
    shared_->held -= held_;
    shared_->open.erase(order_);
}

bool BudgetHold::Take(std::size_t bytes) {
    std::lock_guard held(shared_->lock);
    if (!shared_->MayTakeLocked(order_, bytes)) {
        return false;
    }
    shared_->held += bytes;
    held_ += bytes;
    return true;
}

bool BudgetHold::CouldTake(std::size_t bytes) const {
    std::lock_guard held(shared_->lock);
    return shared_->MayTakeLocked(order_, bytes);
}

void BudgetHold::Release(std::size_t bytes) {
    std::lock_guard held(shared_->lock);
    bytes = std::min(bytes, held_);
    held_ -= bytes;
    shared_->held -= bytes;
}

ByteBudget::ByteBudget(std::size_t bytes) : shared_(std::make_shared<BudgetHold::Shared>(bytes)) {}

std::shared_ptr<BudgetHold> ByteBudget::Open() {
    std::lock_guard held(shared_->lock);
    const std::uint64_t order = shared_->opened++;
    shared_->open.insert(order);
    return std::shared_ptr<BudgetHold>(new BudgetHold(shared_, order));
}

std::size_t ByteBudget::Held() const {
    std::lock_guard held(shared_->lock);
    return shared_->held;
}

}  // namespace tarnwick
