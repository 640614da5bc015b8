#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

#include "platform/error.hpp"

namespace tarnwick {

// What the other jobs do once one fails: the date walk stops them, saving lets every group finish.
enum class OnFailure {
    stop_others,  // the failure raises the others' stop and no further job starts
    finish_all,   // every job runs to its end as if nothing had failed
};

// Runs job(i, stop) for every i from 0 up to `count`, taking them in order, on at most `threads`
// threads (the calling one among them), and returns the error of the job that failed first in
// time. A stop raised on `cancel` reaches every job's `stop` and starts no further job. Returns
// when every started job has returned.
Status RunOnThreads(std::size_t count, std::size_t threads, OnFailure on_failure,
                    std::stop_token cancel,
                    const std::function<Status(std::size_t job, std::stop_token stop)>& job);

}  // namespace tarnwick
