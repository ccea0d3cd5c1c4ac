#pragma once
// Experimental feature switches of the motion kernel, read from
// "experimental_features.json" of the active configuration's motion part
// by a small parser of their own.

#include <cctype>
#include <charconv>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace motion::core::cfg {

class IExperimentalFeats {
 public:
  virtual ~IExperimentalFeats() = default;
  virtual std::vector<std::string> readFeats() const = 0;

  // Looks for the first entry "Name=value": the text before the first "="
  // without trailing white space must equal the name; the rest without
  // leading white space must read whole as a T (a trailing blank is a
  // character too). A number out of T's range is not read. Later entries of
  // the same name are not looked at.
  template <typename T>
  bool findAndParseTypedFeat(const std::string& name, T& value) const {
    for (const std::string& feat : readFeats()) {
      const auto eq = feat.find('=');
      if (eq == std::string::npos) {
        continue;
      }
      std::size_t keyEnd = eq;
      while (keyEnd > 0 && std::isspace(static_cast<unsigned char>(feat[keyEnd - 1]))) {
        --keyEnd;
      }
      if (feat.compare(0, keyEnd, name) != 0 || keyEnd != name.size()) {
        continue;
      }
      std::size_t begin = eq + 1;
      while (begin < feat.size() && std::isspace(static_cast<unsigned char>(feat[begin]))) {
        ++begin;
      }
      return parseValue(feat.substr(begin), value);
    }
    return false;
  }

 private:
  template <typename T>
  static bool parseValue(const std::string& text, T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      value = text;
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (text == "true" || text == "1") {
        value = true;
        return true;
      }
      if (text == "false" || text == "0") {
        value = false;
        return true;
      }
      return false;
    } else {
      if (text.empty()) {
        return false;
      }
      T parsed{};
      const char* first = text.data();
      const char* last = text.data() + text.size();
      const auto [ptr, ec] = std::from_chars(first, last, parsed);
      if (ec != std::errc() || ptr != last) {
        return false;
      }
      value = parsed;
      return true;
    }
  }
};

class ExperimentalFeats : public IExperimentalFeats {
 public:
  static constexpr std::size_t MAX_FILE_SIZE = 1000000;
  static constexpr const char* FILE_NAME = "experimental_features.json";

  std::vector<std::string> readFeats() const override;
  void setFilePath(const std::string& directory);
  bool tryToReadFile();
  // Written by tryToReadFile and read after it, both by the boot.
  const std::string& getLastError() const;

  bool readFile(const std::string& path, std::string& content);
  bool parseFile(const std::string& content);

 private:
  // Parser state over one content; the caller holds the mutex.
  struct Cursor {
    const std::string& text;
    std::size_t pos = 0;
    unsigned line = 1;
  };
  bool collectSpacesAndNewLines(Cursor& c, const char* expected);
  bool collectExpectedSingleCharToken(Cursor& c, char token);
  bool parseStringToken(Cursor& c, std::string& out);
  bool parseExpectedToken(Cursor& c, const std::vector<std::string>& tokens);
  bool parseMainContent(Cursor& c);

  mutable std::mutex m_mutex;
  std::string m_directory;
  std::vector<std::string> m_feats;
  std::string m_lastError;
};

}  // namespace motion::core::cfg
