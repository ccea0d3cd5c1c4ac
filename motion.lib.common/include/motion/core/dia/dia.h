#pragma once
// The diagnosis object: the current diagnosis, the first error since the
// last clear, and the send to the outside diagnosis log. A caller's thread
// writes an object's diagnosis while the kernel's preparation thread sends
// it, so every member function holds the object's lock; it is recursive since
// the setters build on one another. The references of getObjNameRef and
// getObjUriRef are read without it: name and URI are set at init, before the
// object is shared. File, function and caller name texts are borrowed
// (string literals in practice).

#include <cstdarg>
#include <mutex>

#include "motion/core/dia/i_dia.h"

namespace motion::core::dia {

class Dia : public IDia {
 public:
  struct Record {
    uint32_t mainCode = 0;
    uint32_t detailedCode = 0;
    const char* file = "";
    const char* function = "";
    uint32_t line = 0;
    CmdSourceInfoInternal source;
    char description[DIA_DESCRIPTION_SIZE] = {};
  };

  Dia();
  ~Dia() override = default;
  // The records point into themselves; copies would point into the source.
  Dia(const Dia&) = delete;
  Dia& operator=(const Dia&) = delete;

  MotionResult init(const std::string& name, ObjectType type) override;
  MotionResult clear() override;
  MotionResult sendDiagnosis(const char* file, const char* function, uint32_t line) override;
  MotionResult getDiagInfo(uint32_t& mainCode, uint32_t& detailedCode, std::string& name, std::string& uri,
                           CmdSourceInfoInternal& source, std::string& description) const override;
  MotionResult setCmdSourceInfo(const CmdSourceInfoInternal& source) override;
  MotionResult setCmdSourceInfo(CmdSourceType type, const char* name, uint32_t number) override;
  MotionResult setDescription(const char* text) override;
  MotionResult setDescriptionFmt(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  MotionResult setDiagCode(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                           uint32_t line) override;
  MotionResult setURI(const std::string& uri) override;
  MotionResult setObjName(const std::string& name) override;
  MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const char* address, const char* file,
                          const char* function, uint32_t line, const char* format, ...)
      override __attribute__((format(printf, 8, 9)));
  MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const CmdSourceInfo& source, const char* file,
                          const char* function, uint32_t line, const char* format, ...)
      override __attribute__((format(printf, 8, 9)));
  MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const CmdSourceInfoInternal& source,
                          const char* file, const char* function, uint32_t line, const char* format, ...)
      override __attribute__((format(printf, 8, 9)));
  MotionResult setNewDiag(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                          uint32_t line, const char* format, ...) override __attribute__((format(printf, 7, 8)));
  std::string getObjName() const override;
  std::string getObjUri() const override;
  std::string getCmdSrcString() const override;
  std::string getDescription() const override;
  uint32_t getMainDiagCode() const override;
  uint32_t getDetailedDiagCode() const override;
  uint32_t getDetailedDiagCodeWithMask() const override;
  std::string getFirstErrorCmdSrcString() const override;
  std::string getFirstErrorDescription() const override;
  uint32_t getFirstErrorMainDiagCode() const override;
  uint32_t getFirstErrorDetailedDiagCode() const override;
  uint32_t getFirstErrorDetailedDiagCodeWithMask() const override;
  void getFileSrc(const char*& file, uint32_t& line) const override;
  void getFirstErrorFileSrc(const char*& file, uint32_t& line) const override;
  const std::string& getObjNameRef() const override;
  const std::string& getObjUriRef() const override;
  uint64_t getDiagCount() const override;

  MotionResult sendDiagnosis();
  MotionResult setNewDiagInternal(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                                  uint32_t line, const char* format, va_list args)
      __attribute__((format(printf, 7, 0)));

  static MotionResult sourceToString(char* buffer, size_t size, const CmdSourceInfoInternal& source);
  static MotionResult sourceToString(std::string& text, const CmdSourceInfoInternal& source);

 private:
  [[gnu::visibility("hidden")]] static void resetRecord(Record& record);

  std::string m_objName;
  std::string m_objUri;
  Record m_current;
  Record m_firstError;
  bool m_firstErrorOpen = true;
  uint64_t m_diagCount = 0;
  mutable std::recursive_mutex m_mutex;
};

}  // namespace motion::core::dia
