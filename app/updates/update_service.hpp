#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarnwick {

// The maker's update service as this build knows it: where it is, and which program asks. Built
// once and shared by the startup check and the periodic check; safe for concurrent use.
class UpdateService {
  public:
    // The longest version reply and version name accepted: anything longer is refused before it
    // is held whole, shown or used in a file name.
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
    static constexpr std::size_t kMaxVersionNameLength = 64;

    // `base_url` is empty when this build has no update service.
    UpdateService(std::string base_url, std::string version, std::string product_name);

    // Whether this build has an update service to ask. Without one the startup check asks
    // nothing and no periodic check runs.
    bool Exists() const { return !base_url_.empty(); }

    // Asks for the latest version through the shared HTTP client: its name when it is newer than
    // the running version, or an empty text. A newer name is returned only when it is a plain
    // version string, so it is safe to show and to use in a file name. A stop request aborts
    // the request.
    Result<std::string> LatestNewerVersion(std::stop_token stop = {}) const;

    // What a whole version reply tells a program at `running_version`: the latest version's name
    // when it is newer, or an empty text. Fails on a reply that is not the version query's answer,
    // on a name longer than kMaxVersionNameLength, and on a newer name that is not a plain version
    // string.
    static Result<std::string> NewerVersionInReply(std::string_view reply,
                                                   std::string_view running_version);

    // Downloads the latest version's executable into the working directory through a download
    // client of its own and returns the instructions for putting it in place of the running
    // program. The file appears only once the whole 200 body has arrived; on any failure nothing
    // is left behind. A stop request aborts the transfer.
    Result<std::string> Download(const std::string& new_version, std::stop_token stop = {}) const;

  private:
    std::string base_url_;
    std::string version_;
    std::string product_name_;
};

}  // namespace tarnwick
