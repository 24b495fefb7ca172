// A scratch directory holding the files "a" (contents "file A") and "b"
// ("file B"), removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nameswap::e2e {

class ScratchFiles {
 public:
  ScratchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nameswap-e2e-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    std::ofstream(path_ / "a") << "file A";
    std::ofstream(path_ / "b") << "file B";
  }
  ~ScratchFiles() { std::filesystem::remove_all(path_); }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A file's contents; empty for a folder.
  std::string contents(const std::string& name) const {
    if (std::filesystem::is_directory(path_ / name)) return {};
    std::ifstream in(path_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool has(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
  }
  // The names in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace nameswap::e2e
