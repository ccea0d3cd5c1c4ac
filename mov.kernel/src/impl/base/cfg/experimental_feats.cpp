#include "motion/core/cfg/experimental_feats.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace motion::core::cfg {

namespace fs = std::filesystem;

std::vector<std::string> ExperimentalFeats::readFeats() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_feats;
}

void ExperimentalFeats::setFilePath(const std::string& directory) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_directory = directory;
}

const std::string& ExperimentalFeats::getLastError() const { return m_lastError; }

bool ExperimentalFeats::tryToReadFile() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_directory.empty()) {
    const char* base = std::getenv("SNAP_COMMON");
    std::string root;
    if (base != nullptr) {
      root = base;
    } else {
      std::error_code ec;
      root = fs::current_path(ec).string();
    }
    m_directory = root + "/solutions/activeConfiguration/motion/";
  }
  m_feats.clear();
  const std::string path = m_directory + FILE_NAME;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    return true;
  }
  std::string content;
  if (readFile(path, content) && parseFile(content)) {
    return true;
  }
  m_feats.clear();
  return false;
}

bool ExperimentalFeats::readFile(const std::string& path, std::string& content) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (!ec && size > MAX_FILE_SIZE) {
    m_lastError = "Experimental features file too large: '" + path + "'";
    return false;
  }
  std::ifstream in(path);
  if (ec || !in) {
    m_lastError = "Can't read experimental features file: '" + path + "'";
    return false;
  }
  content.clear();
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!first) {
      content += '\n';
    }
    content += line;
    first = false;
  }
  return true;
}

bool ExperimentalFeats::collectSpacesAndNewLines(Cursor& c, const char* expected) {
  if (c.pos == 0 && c.text.size() > 2 && static_cast<unsigned char>(c.text[0]) == 0xEF &&
      static_cast<unsigned char>(c.text[1]) == 0xBB && static_cast<unsigned char>(c.text[2]) == 0xBF) {
    c.pos = 3;
  }
  while (c.pos < c.text.size() && std::isspace(static_cast<unsigned char>(c.text[c.pos]))) {
    if (c.text[c.pos] == '\n') {
      ++c.line;
    }
    ++c.pos;
  }
  if (c.pos >= c.text.size()) {
    if (expected != nullptr) {
      m_lastError = std::string("Unexpected end of file (expected '") + expected + "')";
    }
    return false;
  }
  return true;
}

bool ExperimentalFeats::collectExpectedSingleCharToken(Cursor& c, char token) {
  const char expected[2] = {token, '\0'};
  if (!collectSpacesAndNewLines(c, expected)) {
    return false;
  }
  if (c.text[c.pos] != token) {
    m_lastError = std::string("Unexpected character '") + c.text[c.pos] + "' found (expected '" + token +
                  "') at line " + std::to_string(c.line);
    return false;
  }
  ++c.pos;
  return true;
}

bool ExperimentalFeats::parseStringToken(Cursor& c, std::string& out) {
  if (!collectExpectedSingleCharToken(c, '"')) {
    return false;
  }
  out.clear();
  while (c.pos < c.text.size()) {
    const char ch = c.text[c.pos++];
    if (ch == '"') {
      return true;
    }
    if (ch == '\n') {
      m_lastError = "Unexpected end of line in string at line (missing '\"')";
      return false;
    }
    if (ch == '\\') {
      if (c.pos >= c.text.size()) {
        m_lastError = "Unexpected end of file (expected another character after '\\')";
        return false;
      }
      const char escaped = c.text[c.pos++];
      out += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      continue;
    }
    out += ch;
  }
  m_lastError = "Unexpected end of file (expected '\"')";
  return false;
}

bool ExperimentalFeats::parseExpectedToken(Cursor& c, const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    if (token.size() == 1) {
      if (!collectExpectedSingleCharToken(c, token[0])) {
        return false;
      }
    } else if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
      const std::string expected = token.substr(1, token.size() - 2);
      std::string found;
      if (!parseStringToken(c, found)) {
        return false;
      }
      if (found != expected) {
        m_lastError = "Unexpected string '" + found + "' found (expected '" + expected + "') at line " +
                      std::to_string(c.line);
        return false;
      }
    } else {
      m_lastError = "Internal error in parsing";
      return false;
    }
  }
  return true;
}

bool ExperimentalFeats::parseMainContent(Cursor& c) {
  if (!collectSpacesAndNewLines(c, "]")) {
    return false;
  }
  if (c.text[c.pos] == ']') {
    return true;
  }
  for (;;) {
    std::string feat;
    if (!parseStringToken(c, feat)) {
      return false;
    }
    m_feats.push_back(std::move(feat));
    if (!collectSpacesAndNewLines(c, "]")) {
      return false;
    }
    const char ch = c.text[c.pos];
    if (ch == ']') {
      return true;
    }
    if (ch != ',') {
      m_lastError = std::string("Unexpected character '") + ch + "' found (expected ',' or ']') at line " +
                    std::to_string(c.line);
      return false;
    }
    ++c.pos;
  }
}

bool ExperimentalFeats::parseFile(const std::string& content) {
  Cursor c{content};
  if (!collectSpacesAndNewLines(c, nullptr)) {
    m_lastError.clear();
    return true;
  }
  return parseExpectedToken(c, {"{", "\"ExperimentalFeatures\"", ":", "["}) && parseMainContent(c) &&
         parseExpectedToken(c, {"]", "}"});
}

}  // namespace motion::core::cfg
