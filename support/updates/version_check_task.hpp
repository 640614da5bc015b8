#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "support/schedules/task.hpp"

namespace tarnwick {

// Makes the periodic job that asks the update service again and writes the answer to the log.
using MakeNewVersionCheckTaskOperation = std::function<Task(
    const std::string& appServiceBaseUrl, const std::string& currentVersion,
    const std::string& productName, std::chrono::steady_clock::duration interval)>;

// The slot through which callers reach the operation; it starts out holding the built-in one.
extern MakeNewVersionCheckTaskOperation MakeNewVersionCheckTask;

namespace builtin {

// A task, not yet running, whose work logs "Checking For new version", then the newer version
// or the check's error, then "Done checking new version". It checks through the
// GetLatestUpdateVersion slot.
Task MakeNewVersionCheckTask(const std::string& appServiceBaseUrl,
                             const std::string& currentVersion, const std::string& productName,
                             std::chrono::steady_clock::duration interval);

}  // namespace builtin
}  // namespace tarnwick
