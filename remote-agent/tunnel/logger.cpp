#include "orvanet/tunnel/logger.h"
#include "logger_seam.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orvanet::tunnel {

namespace {

std::mutex& sinkLock() {
  static std::mutex lock;
  return lock;
}

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "debug";
    case Level::Info:
      return "info";
    case Level::Warn:
      return "warn";
    case Level::Error:
      return "error";
  }
  return "info";
}

// Quoted when it holds blanks, quotes, '=' or control characters.
std::string value(const std::string& v) {
  const bool plain = !v.empty() && std::none_of(v.begin(), v.end(), [](char c) {
    return c == ' ' || c == '"' || c == '=' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (plain) return v;
  std::string out = "\"";
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

Logger Logger::With(const Fields& context) const {
  Logger child = *this;
  child.context_.insert(child.context_.end(), context.begin(), context.end());
  return child;
}

void Logger::log(Level level, const std::string& message, const Fields& fields) const {
  if (level < min_) return;
  std::string line = "lvl=" + std::string(levelName(level)) + " msg=" + value(message);
  for (const auto& [k, v] : fields) line += " " + k + "=" + value(v);
  for (const auto& [k, v] : context_) line += " " + k + "=" + value(v);
  std::lock_guard<std::mutex> guard(sinkLock());
  if (orvanet_tunnel_log_seam != nullptr && orvanet_tunnel_log_seam(line.data(), line.size())) return;
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

const Logger& Root() {
  static const Logger root;
  return root;
}

Logger MakeLogger(const std::string& pkg, const std::string& /*file*/, const std::string& /*facility*/) {
  Logger log = Root().With({{"pkg", pkg}});
  log.Info("Starting tunnel client logger");
  const char* env = std::getenv("loglevel");
  std::string level = env == nullptr ? "" : env;
  std::transform(level.begin(), level.end(), level.begin(), [](unsigned char c) { return std::tolower(c); });
  if (level.empty() || level == "err" || level == "error") {
    log.SetLevel(Level::Error);
  } else if (level == "warn" || level == "warning") {
    log.SetLevel(Level::Warn);
  } else if (level == "info") {
    log.SetLevel(Level::Info);
  } else {
    log.SetLevel(Level::Debug);
  }
  return log;
}

std::string maskToken(const std::string& token) {
  if (token.size() <= 5) return "...";  // a token of five shows whole otherwise
  return token.substr(0, 5) + "...";
}

}  // namespace orvanet::tunnel
