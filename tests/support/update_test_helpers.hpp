#pragma once

// Test helpers for the update check and download: the instructions of one download, a reader of
// downloaded files, and a temporary working directory.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace tarnwick::testing
