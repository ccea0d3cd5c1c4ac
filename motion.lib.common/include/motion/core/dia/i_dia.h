/*
 * Lets code record what went wrong, with codes, command source, text and source position, and lets
 * other code read it back or send it on. A setNewDiag call states a diagnosis in one go, while the
 * single setters each change one part. The getters read the current record or, kept apart from it,
 * the first error. Dia implements the interface and takes its own lock in each call, so a caller
 * needing several values that belong together should use getDiagInfo.
 */
#pragma once
// The diagnosis object every motion object, command and component owns.
// Results are MotionResult values of library 0x16.

#include <cstdint>
#include <string>

#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace motion::core::dia {

// The low 16 bits number the result, the library stands above them, and 0xF on top marks a
// failure: 0xF0160001 is failure 1 of library 0x16.
inline constexpr MotionResult DIA_OK = 0x00160000u;
inline constexpr MotionResult DIA_FAILED = 0xF0160001u;
inline constexpr MotionResult DIAGNOSIS_OK = DIA_OK;
inline constexpr MotionResult DIAGNOSIS_FAILED = DIA_FAILED;

enum class CmdSourceType : uint32_t {
  NOT_INIT = 0,
  BUNDLE = 1,
  PLC = 2,
  DATALAYER = 3,
  SCRIPT = 4,
  FILE = 5,
  KERNEL = 6,
};

inline constexpr uint32_t CMD_SOURCE_NAME_SIZE = 128;  // 127 characters and the NUL
inline constexpr uint32_t DIA_DESCRIPTION_SIZE = 256;  // 255 characters and the NUL

// What callers pass; the name is borrowed and may be null.
struct CmdSourceInfo {
  CmdSourceType type = CmdSourceType::NOT_INIT;
  uint32_t number = 0;
  const char* name = nullptr;
};

// What a diagnosis object keeps.
struct CmdSourceInfoInternal {
  CmdSourceType type = CmdSourceType::NOT_INIT;
  uint32_t number = 0;
  // An array inside the struct, so copying the struct copies the name too and the caller's text
  // may go away afterwards.
  char name[CMD_SOURCE_NAME_SIZE] = {};
};

class IDia {
 public:
  virtual ~IDia() = default;

  virtual MotionResult init(const std::string& name, ObjectType type) = 0;
  virtual MotionResult clear() = 0;
  virtual MotionResult sendDiagnosis(const char* file, const char* function, uint32_t line) = 0;
  virtual MotionResult getDiagInfo(uint32_t& mainCode, uint32_t& detailedCode, std::string& name, std::string& uri,
                                   CmdSourceInfoInternal& source, std::string& description) const = 0;
  virtual MotionResult setCmdSourceInfo(const CmdSourceInfoInternal& source) = 0;
  virtual MotionResult setCmdSourceInfo(CmdSourceType type, const char* name, uint32_t number) = 0;
  virtual MotionResult setDescription(const char* text) = 0;
  // The format positions count the hidden this as 1, so the format here is 2 and its first
  // argument 3; a parameter added before the format moves both numbers up.
  virtual MotionResult setDescriptionFmt(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual MotionResult setDiagCode(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                                   uint32_t line) = 0;
  virtual MotionResult setURI(const std::string& uri) = 0;
  virtual MotionResult setObjName(const std::string& name) = 0;
  // The fifth argument tells this overload from the last one: a string there is the function and
  // makes the third an address, while an integer such as 120 is the line and makes the third the
  // file.
  virtual MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const char* address, const char* file,
                                  const char* function, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 8, 9))) = 0;
  virtual MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const CmdSourceInfo& source,
                                  const char* file, const char* function, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 8, 9))) = 0;
  virtual MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const CmdSourceInfoInternal& source,
                                  const char* file, const char* function, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 8, 9))) = 0;
  virtual MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                                  uint32_t line, const char* format, ...) __attribute__((format(printf, 7, 8))) = 0;
  virtual std::string getObjName() const = 0;
  virtual std::string getObjUri() const = 0;
  virtual std::string getCmdSrcString() const = 0;
  virtual std::string getDescription() const = 0;
  virtual uint32_t getMainDiagCode() const = 0;
  virtual uint32_t getDetailedDiagCode() const = 0;
  virtual uint32_t getDetailedDiagCodeWithMask() const = 0;
  // If error A and then error B are set after a clear, the first-error getters still answer A
  // while the plain ones answer B.
  virtual std::string getFirstErrorCmdSrcString() const = 0;
  virtual std::string getFirstErrorDescription() const = 0;
  virtual uint32_t getFirstErrorMainDiagCode() const = 0;
  virtual uint32_t getFirstErrorDetailedDiagCode() const = 0;
  virtual uint32_t getFirstErrorDetailedDiagCodeWithMask() const = 0;
  virtual void getFileSrc(const char*& file, uint32_t& line) const = 0;
  virtual void getFirstErrorFileSrc(const char*& file, uint32_t& line) const = 0;
  // Refers to the object's own string, so it must not outlive the object, nor may the name change
  // while another thread reads through it.
  virtual const std::string& getObjNameRef() const = 0;
  virtual const std::string& getObjUriRef() const = 0;
  // How many diagnoses were set since the object was made; a clear does not
  // count it back. Read before and after a request, it tells whether the
  // request set one, whatever its text.
  virtual uint64_t getDiagCount() const = 0;
};

}  // namespace motion::core::dia
