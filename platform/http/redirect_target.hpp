#pragma once

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick {

// The next request of a client that follows redirects itself.
struct RedirectTarget {
    // The absolute address of the target, resolved against the address that was redirected.
    std::string url;
    // What goes on the request line: the target's path percent-decoded as it stands, not
    // encoded again (blanks excepted, which travel as %20), then the query as the server gave it.
    std::string request_target;
};

// Resolves a Location header against the address that answered with it. Fails for a target that
// is not http or https, cannot be read, or whose decoded path holds control characters (they
// would break the request line).
Result<RedirectTarget> ResolveRedirect(std::string_view current_url, std::string_view location);

}  // namespace tarnwick
