#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm/datalayer/variant.h"

namespace schemas_test {

// A fresh temporary folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "schemas-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      m_path = pattern;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& path() const { return m_path; }
  std::string file(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline comm::datalayer::Variant stringArray(const std::vector<std::string>& items) {
  comm::datalayer::Variant v;
  v.setValue(items);
  return v;
}

inline std::vector<std::string> strings(const comm::datalayer::Variant& v) {
  std::vector<std::string> out;
  if (v.getType() != comm::datalayer::VariantType::ARRAY_STRING || v.getStringTable() == nullptr) {
    return out;
  }
  for (size_t i = 0; i < v.getCount(); ++i) {
    out.emplace_back(v.getStringTable()[i]);
  }
  return out;
}

inline size_t countFiles(const std::filesystem::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) {
      ++n;
    }
  }
  return n;
}

}  // namespace schemas_test
