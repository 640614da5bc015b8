// The update service's answer to the version query, read as the version check reads it, and the
// text read as a version by itself.

#include "app/updates/update_service.hpp"
#include "app/version/version.hpp"
#include "fuzz/fuzz_input.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const std::string_view text = fuzz::AsText(data, size);
    // A longer reply is refused while it arrives.
    if (text.size() <= UpdateService::kMaxReplyBytes) {
        (void)UpdateService::NewerVersionInReply(text, settings::kVersion);
    }
    if (Result<Version> version = ParseVersion(text)) {
        (void)version->Rank();
    }
    (void)IsPlainVersionString(text);
    return 0;
}
