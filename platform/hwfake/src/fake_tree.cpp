/*
 * Keeps a uniquely named directory under the system's temporary directory and places each in-tree
 * path in it by string concatenation, so paths begin with a slash. Writing and linking create
 * missing parents and replace the file or link that was there. Operations report failure as false,
 * and the destructor deletes the tree.
 */
#include "hwfake/fake_tree.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace hwfake {

FakeTree::FakeTree() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hwfake-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) {
    root_ = pattern;
  }
}

FakeTree::~FakeTree() {
  if (!root_.empty()) {
    // remove_all deletes symbolic links themselves, so linked targets outside the tree stay.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

bool FakeTree::mkdirs(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(real(path), error);
  return !error;
}

bool FakeTree::write(const std::string& path, const std::string& content) {
  return writeBinary(path, content.data(), content.size());
}

bool FakeTree::writeBinary(const std::string& path, const void* data, size_t size) {
  std::filesystem::path file(real(path));
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // fopen would follow an existing link and write into its target, so the old entry goes first.
  std::filesystem::remove(file, error);
  FILE* f = fopen(file.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

bool FakeTree::link(const std::string& path, const std::string& target) {
  std::filesystem::path at(real(path));
  std::error_code error;
  std::filesystem::create_directories(at.parent_path(), error);
  std::filesystem::remove(at, error);
  return symlink(target.c_str(), at.c_str()) == 0;
}

bool FakeTree::remove(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(real(path), error);
  return !error;
}

}  // namespace hwfake
