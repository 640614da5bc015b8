/*
 * Fetches a new executable into the working directory and words the steps for swapping it in. The
 * built-in operation checks the version, creates the file, streams the body into it chunk by chunk
 * and then judges the status. Since the file exists before the request is sent, a download that
 * fails later leaves it behind. The file and the instructions take their names from the same
 * functions, so the text names the file that was written.
 */
#include "support/updates/update_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/http/http_client.hpp"
#include "support/updates/update_service_urls.hpp"
#include "support/version/version.hpp"

namespace tarnwick {

DownloadLatestUpdateOperation DownloadLatestUpdate = builtin::DownloadLatestUpdate;

namespace {

// Changes the letters A to Z and leaves other bytes as they are, whatever the locale: "Tarnwick"
// becomes "tarnwick".
std::string ToLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// An open file descriptor, closed when it goes out of scope; an error of the close is ignored.
class FileDescriptor {
  public:
    // Takes over fd, which must be open: the caller deals with a negative result of open first.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    // A copy would close the same descriptor a second time, by when the number may belong to
    // another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd_); }

    int get() const { return fd_; }

  private:
    int fd_;
};

// Loops because write may take fewer bytes than offered: if it takes 4 of 10, the next round
// offers the other 6. An empty chunk succeeds without a call.
Status WriteAll(const FileDescriptor& file, const std::string& fileName, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(file.get(), data.data(), data.size());
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are offered again.
            if (errno == EINTR) {
                continue;
            }
            return Error(fmt::format("write {}: {}", fileName, std::strerror(errno)));
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return kOk;
}

}  // namespace

// "Tarnwick" and "0.0.2" give "tarnwick_v0.0.2.exe". The version goes in unchanged, so a caller
// that opens the file must check it first.
std::string NewAppFileName(const std::string& productName, const std::string& newVersion) {
    return fmt::format("{}_v{}{}", ToLower(productName), newVersion, ".exe");
}

std::string OldAppFileName(const std::string& productName) {
    return fmt::format("{}{}", ToLower(productName), ".exe");
}

std::string ReplacementInstructions(const std::string& productName, const std::string& newVersion) {
    std::string newAppFileName = NewAppFileName(productName, newVersion);
    std::string oldAppFileName = OldAppFileName(productName);
    std::string instructions =
        fmt::format("Successfully downloaded version {} to this folder.\n", newVersion);
    instructions += fmt::format("- Delete '{}'\n", oldAppFileName);
    instructions += fmt::format("- Rename '{}' to '{}'\n", newAppFileName, oldAppFileName);
    instructions += "then run the app as usual\n";
    return instructions;
}

namespace builtin {

Result<std::string> DownloadLatestUpdate(const std::string& appServiceBaseUrl,
                                         const std::string& newVersion,
                                         const std::string& productName) {
    // The version comes from the update service and becomes part of a file name.
    if (!IsPlainVersionString(newVersion)) {
        return Error(fmt::format(
            "refusing to download update version {:?}: not a plain version string", newVersion));
    }
    std::string latestVersionDownloadUrl = LatestVersionDownloadUrl(appServiceBaseUrl, productName);
    std::string newAppFileName = NewAppFileName(productName, newVersion);

    // O_TRUNC keeps the tail of a longer earlier download out of the new file, and O_CLOEXEC keeps
    // the descriptor from programs started by exec. Opening before the request means that a file
    // that cannot be created costs no download.
    int fd = ::open(newAppFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Error(fmt::format("open {}: {}", newAppFileName, std::strerror(errno)));
    }
    FileDescriptor file(fd);

    std::unique_ptr<HttpClient> client = NewDownloadClient();
    Result<long> status = client->Download(latestVersionDownloadUrl, [&](std::string_view chunk) {
        return WriteAll(file, newAppFileName, chunk);
    });
    if (!status) {
        return status.error();
    }
    // An HTTP failure arrives here as a status, not as an error of the client, so it needs a check
    // of its own.
    if (*status != 200) {
        return Error(
            fmt::format("{} update download failed with status code {}", newVersion, *status));
    }
    return ReplacementInstructions(productName, newVersion);
}

}  // namespace builtin
}  // namespace tarnwick
