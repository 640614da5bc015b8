#pragma once

// Test helpers for the update check: a scriptable update service on a loopback port of its own,
// a temporary working directory, and a scoped replacement of an operation slot.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/testing/fake_http_server.hpp"

namespace tarnwick::testing {

// What a finished download of version 0.0.2 of "Tarnwick" tells the user.
inline const char* const kInstructionsFor002 =
    "Successfully downloaded version 0.0.2 to this folder.\n"
    "- Delete 'tarnwick.exe'\n"
    "- Rename 'tarnwick_v0.0.2.exe' to 'tarnwick.exe'\n"
    "then run the app as usual\n";

// The whole content of a file, empty when it cannot be read.
inline std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The update service's two routes for the product "Tarnwick", each answering with a status and a
// body that a test sets, plus a redirect target for the download. Records every request target.
class TestUpdateService {
  public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    TestUpdateService() {
        server_.routes().Get("/product/versions/Tarnwick/view-latest/",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 Answer(request, response, versionReply_);
                             });
        server_.routes().Get("/product/versions/Tarnwick/download-latest/",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard guard(mutex_);
                                 if (!downloadRedirect_.empty()) {
                                     requests_.push_back(request.target);
                                     response.set_redirect(downloadRedirect_);
                                     return;
                                 }
                                 AnswerLocked(request, response, downloadReply_);
                             });
        server_.routes().Get("/files/.*",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 Answer(request, response, downloadReply_);
                             });
        server_.Start();
    }

    std::string BaseUrl() const { return server_.BaseUrl(); }

    // The version query answers {"name": version} with status 200.
    void SetLatestVersion(const std::string& version) {
        SetVersionReply({200, "{\"name\":\"" + version + "\"}"});
    }
    void SetVersionReply(Reply reply) {
        std::lock_guard guard(mutex_);
        versionReply_ = std::move(reply);
    }
    void SetDownloadReply(Reply reply) {
        std::lock_guard guard(mutex_);
        downloadReply_ = std::move(reply);
    }
    // The download route redirects to `path` (under /files/), which answers the download reply.
    void RedirectDownloadTo(std::string path) {
        std::lock_guard guard(mutex_);
        downloadRedirect_ = std::move(path);
    }

    std::vector<std::string> Requests() const {
        std::lock_guard guard(mutex_);
        return requests_;
    }

  private:
    void Answer(const httplib::Request& request, httplib::Response& response, const Reply& reply) {
        std::lock_guard guard(mutex_);
        AnswerLocked(request, response, reply);
    }
    void AnswerLocked(const httplib::Request& request, httplib::Response& response,
                      const Reply& reply) {
        requests_.push_back(request.target);
        response.status = reply.status;
        response.set_content(reply.body, "application/octet-stream");
    }

    FakeHttpServer server_;
    mutable std::mutex mutex_;
    Reply versionReply_{404, ""};
    Reply downloadReply_{404, ""};
    std::string downloadRedirect_;
    std::vector<std::string> requests_;
};

// Runs the test in a fresh empty directory and removes it afterwards.
class TemporaryWorkingDirectory {
  public:
    TemporaryWorkingDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-updates-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("could not make a temporary directory");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;
    ~TemporaryWorkingDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

    // The names of the entries in the directory, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Puts `replacement` into an operation slot for the lifetime of the object.
template <class Slot>
class ReplacedSlot {
  public:
    ReplacedSlot(Slot& slot, Slot replacement)
        : slot_(slot), saved_(std::exchange(slot, std::move(replacement))) {}
    ReplacedSlot(const ReplacedSlot&) = delete;
    ReplacedSlot& operator=(const ReplacedSlot&) = delete;
    ~ReplacedSlot() { slot_ = std::move(saved_); }

  private:
    Slot& slot_;
    Slot saved_;
};

}  // namespace tarnwick::testing
