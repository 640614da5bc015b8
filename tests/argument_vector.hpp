#pragma once

#include <string>
#include <vector>

namespace tarnwick::testing {

// The program and its arguments in the form execv takes: owned words and a null-ended list of
// pointers into them, built before fork so that the child only calls execv.
class ArgumentVector {
  public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
        : words_{program} {
        words_.insert(words_.end(), arguments.begin(), arguments.end());
        for (std::string& word : words_) {
            pointers_.push_back(word.data());
        }
        pointers_.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    char* const* data() { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

}  // namespace tarnwick::testing
