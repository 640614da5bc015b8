/*
 * Admits requests against one shared count of bytes. Admit enters an expected size in `receiving`,
 * Received turns it step by step into held bytes, Arrived drops the entry and records the size,
 * and Release or the destructor lowers what is held. All of this happens under one lock, and the
 * steps that can make room wake the waiting Admit calls.
 */
#include "platform/byte_budget.hpp"

#include <algorithm>

namespace tarnwick {

std::size_t BudgetHold::Shared::CommittedLocked() const {
    std::size_t committed = held;
    for (const auto& [order, answer] : receiving) {
        // An answer past its expectation adds 0, as the unsigned difference would wrap: expected
        // 100, received 130 counts only through the 130 in `held`.
        committed += answer.expected > answer.received ? answer.expected - answer.received : 0;
    }
    return committed;
}

std::size_t BudgetHold::Shared::ExpectedLocked(const std::string& path) const {
    const auto seen = largest_of_path.find(path);
    return seen != largest_of_path.end() ? seen->second : capacity / kUnknownShare;
}

bool BudgetHold::Shared::FitsLocked(const std::string& path) const {
    if (held == 0 && receiving.empty()) {
        return true;
    }
    const std::size_t committed = CommittedLocked();
    // `held` can pass the capacity, so this is tested first; otherwise `capacity - committed`
    // would wrap to a huge room.
    return committed <= capacity && ExpectedLocked(path) <= capacity - committed;
}

BudgetHold::~BudgetHold() {
    std::lock_guard held(shared_->lock);
    shared_->held -= held_;
    // Frees the expectation of an answer that ended early; after Arrived there is no entry left to
    // erase.
    shared_->receiving.erase(order_);
    shared_->changed.notify_all();
}

void BudgetHold::Received(std::size_t bytes) {
    std::lock_guard held(shared_->lock);
    shared_->held += bytes;
    held_ += bytes;
    if (const auto answer = shared_->receiving.find(order_); answer != shared_->receiving.end()) {
        answer->second.received += bytes;
    }
}

void BudgetHold::Arrived() {
    std::lock_guard held(shared_->lock);
    const auto answer = shared_->receiving.find(order_);
    if (answer == shared_->receiving.end()) {
        return;
    }
    std::size_t& largest = shared_->largest_of_path[path_];
    largest = std::max(largest, answer->second.received);
    shared_->receiving.erase(answer);
    shared_->changed.notify_all();
}

void BudgetHold::Release(std::size_t bytes) {
    std::lock_guard held(shared_->lock);
    bytes = std::min(bytes, held_);
    held_ -= bytes;
    shared_->held -= bytes;
    shared_->changed.notify_all();
}

ByteBudget::ByteBudget(std::size_t bytes) : shared_(std::make_shared<BudgetHold::Shared>(bytes)) {}

std::shared_ptr<BudgetHold> ByteBudget::Admit(const std::string& path, std::stop_token stop) {
    std::unique_lock held(shared_->lock);
    if (!shared_->changed.wait(held, stop, [&] { return shared_->FitsLocked(path); })) {
        return nullptr;
    }
    const std::uint64_t order = shared_->admitted++;
    // Entered under the same lock as the check, so two waiting requests cannot both take the same
    // room.
    shared_->receiving[order] = BudgetHold::Shared::Receiving{shared_->ExpectedLocked(path), 0};
    return std::shared_ptr<BudgetHold>(new BudgetHold(shared_, order, path));
}

std::size_t ByteBudget::Held() const {
    std::lock_guard held(shared_->lock);
    return shared_->held;
}

}  // namespace tarnwick
