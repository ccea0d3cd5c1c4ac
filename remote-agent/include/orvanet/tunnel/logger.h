#pragma once

// The tunnel's structured logger: a level, a message text and key/value
// context pairs, written as key=value lines through the process's root
// logger (standard output, or a sink a test installs).

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvanet::tunnel {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3 };

using Fields = std::vector<std::pair<std::string, std::string>>;

class Logger {
 public:
  Logger() = default;
  // A child with more context pairs.
  Logger With(const Fields& context) const;
  void SetLevel(Level level) { min_ = level; }
  Level level() const { return min_; }

  void Debug(const std::string& message, const Fields& fields = {}) const { log(Level::Debug, message, fields); }
  void Info(const std::string& message, const Fields& fields = {}) const { log(Level::Info, message, fields); }
  void Warn(const std::string& message, const Fields& fields = {}) const { log(Level::Warn, message, fields); }
  void Error(const std::string& message, const Fields& fields = {}) const { log(Level::Error, message, fields); }
  void log(Level level, const std::string& message, const Fields& fields) const;

 private:
  Fields context_;
  Level min_ = Level::Debug;
};

// The process's root logger (all levels).
const Logger& Root();

// A child of the root logger with `pkg`; logs the start, then keeps the
// lines the environment variable "loglevel" asks for.
Logger MakeLogger(const std::string& pkg, const std::string& file, const std::string& facility);

// What may be logged of a rendez-vous token: at most its first five
// characters and "...", and "..." alone for a token of five or fewer.
std::string maskToken(const std::string& token);

}  // namespace orvanet::tunnel
