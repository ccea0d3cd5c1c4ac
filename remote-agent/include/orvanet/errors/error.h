#pragma once

// The result of the agent's own operations: a 32-bit code and the text of
// the failure. A default value is success.

#include <cstdint>
#include <memory>
#include <string>

namespace orvanet::errors {

struct Problem;

enum class Code : int32_t {
  Ok = 0,
  Invalid = 1,        // a code, text or argument of the wrong form
  Unregistered = 2,   // a diagnosis code that no table registered
  Journal = 3,        // the journal refused an entry
  Io = 4,             // a file-system operation failed (see sysErrno)
  NotExist = 5,       // a file or folder does not exist
  BadContent = 6,     // a file's content cannot be used
  Remote = 7,         // a peer refused the request or could not be reached
};

class Error {
 public:
  Error() = default;
  Error(Code code, std::string message, int sysErrno = 0)
      : code_(code), message_(std::move(message)), errno_(sysErrno) {}
  // A problem-details record as the error (see AsError in problem.h).
  Error(Code code, std::string message, std::shared_ptr<const Problem> problem)
      : code_(code), message_(std::move(message)), problem_(std::move(problem)) {}

  explicit operator bool() const { return code_ != Code::Ok; }
  Code code() const { return code_; }
  int32_t value() const { return static_cast<int32_t>(code_); }
  const std::string& message() const { return message_; }
  // The operating system's error number behind an Io or NotExist failure.
  int sysErrno() const { return errno_; }
  // The problem this error is, or null.
  const Problem* problem() const { return problem_.get(); }

 private:
  Code code_ = Code::Ok;
  std::string message_;
  int errno_ = 0;
  std::shared_ptr<const Problem> problem_;
};

}  // namespace orvanet::errors
