/*
 * Saves a download under a temporary name and renames it once the client reports success with
 * status 200. DownloadIntoFile creates the TemporaryFile, has WriteAll store the chunks, then
 * calls PutInPlace; an early return leaves the removal to the destructor. The descriptor doubles
 * as the ownership mark: -1 means that the object has no file left to close or remove. The naming
 * functions keep the saved file's name and the one in the user's instructions the same.
 */
#include "app/updates/update_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tarnwick {

namespace {

// Changes only ASCII A to Z, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string ToLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A file being written under a temporary name beside its final one. Unless it was put in place,
// it is closed and removed when it goes out of scope.
class TemporaryFile {
  public:
    // Creates a new file named after `final_name` in the same folder, for writing.
    static Result<TemporaryFile> Create(const std::string& final_name) {
        for (int attempt = 0;; ++attempt) {
            std::string name = fmt::format("{}.{}-{}.part", final_name, ::getpid(), attempt);
            // O_EXCL makes open fail with EEXIST when the name is taken, so an existing file is
            // not truncated; the next attempt number is then tried, from 0 up to 100.
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                return TemporaryFile(fd, std::move(name));
            }
            if (errno != EEXIST || attempt == 100) {
                return Error(fmt::format("open {}: {}", final_name, std::strerror(errno)));
            }
        }
    }

    // The moved-from object keeps -1, so its destructor neither closes the descriptor nor unlinks
    // the file that now belongs to the new object.
    TemporaryFile(TemporaryFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(name_.c_str());
        }
    }

    int fd() const { return fd_; }

    // Closes the file and renames it to `final_name`.
    Status PutInPlace(const std::string& final_name) {
        // Giving up the descriptor first keeps the destructor from closing it a second time, so
        // from here on this method must remove the file itself on failure.
        int fd = std::exchange(fd_, -1);
        // A write error may surface only at close, so the rename waits for its success. The
        // message is built before unlink, which could change errno.
        if (::close(fd) != 0 || ::rename(name_.c_str(), final_name.c_str()) != 0) {
            Error failed(fmt::format("saving {}: {}", final_name, std::strerror(errno)));
            ::unlink(name_.c_str());
            return failed;
        }
        return kOk;
    }

  private:
    TemporaryFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    int fd_;
    std::string name_;
};

Status WriteAll(const TemporaryFile& file, const std::string& file_name, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(file.fd(), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Error(fmt::format("write {}: {}", file_name, std::strerror(errno)));
        }
        // write may take only part of the data: with 10 bytes given and 4 written, the loop goes
        // on with the last 6.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return kOk;
}

// "<product in lower case>.exe", the name of the executable the new one replaces.
std::string OldAppFileName(const std::string& product_name) {
    return fmt::format("{}{}", ToLower(product_name), ".exe");
}

}  // namespace

std::string NewAppFileName(const std::string& product_name, const std::string& new_version) {
    return fmt::format("{}_v{}{}", ToLower(product_name), new_version, ".exe");
}

std::string ReplacementInstructions(const std::string& product_name,
                                    const std::string& new_version) {
    std::string new_app_file_name = NewAppFileName(product_name, new_version);
    std::string old_app_file_name = OldAppFileName(product_name);
    std::string instructions =
        fmt::format("Successfully downloaded version {} to this folder.\n", new_version);
    instructions += fmt::format("- Delete '{}'\n", old_app_file_name);
    instructions += fmt::format("- Rename '{}' to '{}'\n", new_app_file_name, old_app_file_name);
    instructions += "then run the app as usual\n";
    return instructions;
}

Status DownloadIntoFile(HttpClient& client, const std::string& url, const std::string& file_name,
                        const std::string& new_version, std::stop_token stop) {
    Result<TemporaryFile> file = TemporaryFile::Create(file_name);
    if (!file) {
        return file.error();
    }
    Result<long> status = client.Download(
        url, [&](std::string_view chunk) { return WriteAll(*file, file_name, chunk); },
        std::move(stop));
    if (!status) {
        return status.error();
    }
    // Returning before PutInPlace lets the destructor remove whatever was written, and a file
    // already at file_name stays untouched.
    if (*status != 200) {
        return Error(
            fmt::format("{} update download failed with status code {}", new_version, *status));
    }
    return file->PutInPlace(file_name);
}

}  // namespace tarnwick
