// A private directory tree standing for /sys and /dev: files with given
// content, symbolic links into the real tree, removed with the object.
#pragma once

#include <string>

namespace hwfake {

class FakeTree {
 public:
  FakeTree();
  ~FakeTree();
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  // The root to prefix to absolute paths ("/sys/...", "/dev/...").
  const std::string& root() const { return root_; }
  // Writes a file (parents created); path is absolute within the tree.
  bool write(const std::string& path, const std::string& content);
  bool writeBinary(const std::string& path, const void* data, size_t size);
  bool mkdirs(const std::string& path);
  // A symbolic link at path (within the tree) to target (anywhere).
  bool link(const std::string& path, const std::string& target);
  bool remove(const std::string& path);
  std::string real(const std::string& path) const { return root_ + path; }

 private:
  std::string root_;
};

}  // namespace hwfake
