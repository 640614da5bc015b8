#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

// What reading an Insights answer has to tell the user.
struct ReadingNotices {
    std::function<void(const std::string& category)> dropped_category;
    std::function<void(std::string_view field, const std::string& sent, const std::string& stored)>
        rounded;
    // An item whose span of settlement periods cannot be read, and what was done with it.
    std::function<void(std::string_view what)> unreadable_span;
};

}  // namespace tarnwick
