#include "platform/fw/manifest.h"

#include <fstream>
#include <sstream>

namespace fw {

namespace {

std::string trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

bool parseManifest(const std::string& text, Manifest& manifest, std::string& error) {
  manifest.clear();
  if (text.size() > MANIFEST_MAX_BYTES) {
    error = "manifest larger than " + std::to_string(MANIFEST_MAX_BYTES) + " bytes";
    return false;
  }
  size_t lineNumber = 0;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(begin, end - begin);
    begin = end + 1;
    ++lineNumber;
    const std::string where = "manifest line " + std::to_string(lineNumber);
    if (raw.size() > MANIFEST_MAX_LINE) {
      error = where + ": longer than " + std::to_string(MANIFEST_MAX_LINE) + " characters";
      return false;
    }
    if (raw.find('\0') != std::string::npos) {
      error = where + ": holds a zero byte";
      return false;
    }
    const std::string line = trim(raw);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      error = where + ": no ':' between key and value";
      return false;
    }
    const std::string key = trim(line.substr(0, colon));
    if (key.empty()) {
      error = where + ": empty key";
      return false;
    }
    if (!manifest.emplace(key, trim(line.substr(colon + 1))).second) {
      error = where + ": key '" + key + "' given twice";
      return false;
    }
  }
  return true;
}

bool readManifest(const std::string& root, Manifest& manifest, std::string& error) {
  const std::string path = root + "/" + MANIFEST_FILE_NAME;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  std::string text;
  text.resize(MANIFEST_MAX_BYTES + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  if (!parseManifest(text, manifest, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace fw
