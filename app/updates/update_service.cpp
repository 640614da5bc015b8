/*
 * Asks the update service for a newer version and downloads its executable. LatestNewerVersion
 * collects the reply in memory and hands it to NewerVersionInReply, which decodes it, compares it
 * with the running version and vets the name before returning it. Download takes a version name
 * from its caller, so it checks the name again before streaming the file through a separate
 * client. These methods are const or static and leave the three strings set at construction
 * unchanged.
 */
#include "app/updates/update_service.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "app/updates/latest_version_reply.hpp"
#include "app/updates/update_download.hpp"
#include "app/updates/update_service_urls.hpp"
#include "app/version/version.hpp"
#include "platform/http/http_client.hpp"

namespace tarnwick {

UpdateService::UpdateService(std::string base_url, std::string version, std::string product_name)
    : base_url_(std::move(base_url)),
      version_(std::move(version)),
      product_name_(std::move(product_name)) {}

Result<std::string> UpdateService::LatestNewerVersion(std::stop_token stop) const {
    std::string body;
    Result<long> status = SharedHttpClient().Download(
        LatestVersionQueryUrl(base_url_, product_name_),
        [&](std::string_view chunk) -> Status {
            // The limit is checked before appending, so body never grows past kMaxReplyBytes: with
            // 65,000 bytes held, a chunk of 600 is refused because 65,600 exceeds 65,536.
            if (body.size() + chunk.size() > kMaxReplyBytes) {
                return Error(
                    fmt::format("the latest version reply is refused: it is longer than {} bytes",
                                kMaxReplyBytes));
            }
            body.append(chunk);
            return kOk;
        },
        std::move(stop));
    if (!status) {
        return status.error();
    }
    if (*status != 200) {
        return Error(fmt::format("latest version check failed with status code: {}", *status));
    }
    return NewerVersionInReply(body, version_);
}

Result<std::string> UpdateService::NewerVersionInReply(std::string_view reply,
                                                       std::string_view running_version) {
    Result<LatestVersion> latest = DecodeLatestVersion(reply);
    if (!latest) {
        return latest.error();
    }
    // Parse errors from IsNewer quote text from the name, so its length is limited before it is
    // parsed.
    if (latest->name.size() > kMaxVersionNameLength) {
        return Error(fmt::format(
            "the latest version name is refused: it is {} characters long, more than {}",
            latest->name.size(), kMaxVersionNameLength));
    }
    Result<bool> newer = latest->IsNewer(running_version);
    if (!newer) {
        return newer.error();
    }
    if (!*newer) {
        return std::string();
    }
    // A name can parse and still be unfit for a file name: ParseVersion reads only the first three
    // main numbers, so "9.0.0./x" ranks as 9.0.0 yet contains a slash.
    if (!IsPlainVersionString(latest->name)) {
        return Error(fmt::format(
            "the update service named the latest version {:?}, which is not a plain version "
            "string",
            latest->name));
    }
    return std::move(latest->name);
}

Result<std::string> UpdateService::Download(const std::string& new_version,
                                            std::stop_token stop) const {
    // The version comes from the update service and becomes part of a file name.
    if (!IsPlainVersionString(new_version)) {
        return Error(fmt::format(
            "refusing to download update version {:?}: not a plain version string", new_version));
    }
    // The client is borrowed by DownloadIntoFile, so this pointer must keep it alive until that
    // call returns.
    std::unique_ptr<HttpClient> client = NewDownloadClient();
    if (Status downloaded = DownloadIntoFile(
            *client, LatestVersionDownloadUrl(base_url_, product_name_),
            NewAppFileName(product_name_, new_version), new_version, std::move(stop));
        !downloaded) {
        return downloaded.error();
    }
    return ReplacementInstructions(product_name_, new_version);
}

}  // namespace tarnwick
