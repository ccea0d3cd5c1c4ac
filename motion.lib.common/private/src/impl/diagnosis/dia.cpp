/*
 * Keeps the current diagnosis of one motion object and a copy of its first error, and hands the
 * current one to the diagnosis log. The setters and the setNewDiag overloads only fill the current
 * record; sendDiagnosis works out the unit and location, saves the first error if none is held
 * yet, and passes the record to the log or, without a log, to the trace. The saved error stays
 * until clear. One recursive mutex guards both records, the object name and the URI, and it has to
 * be recursive because public methods call each other while holding it.
 */
#include "motion/core/dia/dia.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/debug_trace.h"
#include "../trace/file_name.h"

namespace motion::core::dia {

namespace {

// Replaces a null file or function, so that the stored pointers can be printed as text without a
// check.
constexpr const char* EMPTY_TEXT = "";
constexpr uint32_t OBJ_STRING_RESERVE = 256;
// Counts as an error for isError, so a send without codes can also become the first error.
constexpr uint32_t UNSET_MAIN_CODE = 0x090F2040u;
constexpr uint32_t UNSET_DETAILED_CODE = 0x0C560270u;
// isError says no to this code, because bits 16 to 19 hold 0xA; sendDiagnosis therefore names it
// separately as one that may become the first error.
constexpr uint32_t FIRST_ERROR_MESSAGE_CODE = 0x090A0003u;
constexpr uint32_t DETAILED_MASK = 0x0C000000u;
constexpr ::common::log::diagnosis::LogType DIAGNOSIS_LOG_TYPE = 2;

// Copies at most size - 1 characters and always terminates; null gives "".
void copyText(char* target, size_t size, const char* text) {
  if (text == nullptr) {
    target[0] = '\0';
    return;
  }
  // strnlen reads no further than the target can hold: with size 8, "kinematics" becomes
  // "kinemat". memmove rather than memcpy is needed because a caller may pass the record's own
  // name as the text.
  const size_t length = strnlen(text, size - 1);
  std::memmove(target, text, length);
  target[length] = '\0';
}

// Bits 16 to 19 must be 0xF: 0x090F2040 shifts to 0x090F and is an error, 0x090A0003 shifts to
// 0x090A and is not.
bool isError(uint32_t mainCode) { return ((mainCode >> 16) & 0xFu) == 0xFu; }

// 0x00560270 becomes 0x0C560270. Zero stays zero, so that "no code" can still be recognised after
// masking.
uint32_t withMask(uint32_t detailedCode) { return detailedCode != 0 ? (detailedCode | DETAILED_MASK) : 0; }

// Key text of a source type; "ERROR" outside the table.
const char* sourceKey(CmdSourceType type) {
  switch (type) {
    case CmdSourceType::NOT_INIT:
      return "NOT_INIT";
    case CmdSourceType::BUNDLE:
      return "key.bundle";
    case CmdSourceType::PLC:
      return "key.plc";
    case CmdSourceType::DATALAYER:
      return "key.datalayer";
    case CmdSourceType::SCRIPT:
      return "key.script";
    case CmdSourceType::FILE:
      return "key.file";
    case CmdSourceType::KERNEL:
      return "mov.kernel";
  }
  return "ERROR";
}

}  // namespace

Dia::Dia() {
  m_objName.reserve(OBJ_STRING_RESERVE);
  m_objUri.reserve(OBJ_STRING_RESERVE);
  resetRecord(m_current);
  resetRecord(m_firstError);
}

// Does not lock: clear holds the mutex around it, and in the constructor no other thread knows the
// object yet.
void Dia::resetRecord(Record& record) {
  record.source = CmdSourceInfoInternal{};
  std::memset(record.description, 0, sizeof record.description);
  record.mainCode = 0;
  record.detailedCode = 0;
  record.file = EMPTY_TEXT;
  record.function = EMPTY_TEXT;
  record.line = 0;
}


MotionResult Dia::init(const std::string& name, ObjectType type) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_objName = name;
  // The type decides the path: an axis named X gets "motion/axs/X", kinematics get "motion/kin/X",
  // and any other type gets "motion/X".
  switch (type) {
    case ObjectType::Axis:
      m_objUri = "motion/axs/" + name;
      break;
    case ObjectType::Kinematics:
      m_objUri = "motion/kin/" + name;
      break;
    default:
      m_objUri = "motion/" + name;
      break;
  }
  return DIA_OK;
}

MotionResult Dia::clear() {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  resetRecord(m_current);
  resetRecord(m_firstError);
  // Reopens the slot for the first error; without this the next error would not be saved. The
  // name, the URI and the diagnosis count are left alone.
  m_firstErrorOpen = true;
  return DIA_OK;
}

MotionResult Dia::setObjName(const std::string& name) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The URI is not rebuilt from the new name; use setURI or init for that.
  m_objName = name;
  return DIA_OK;
}

MotionResult Dia::setURI(const std::string& uri) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_objUri = uri;
  return DIA_OK;
}

MotionResult Dia::setDiagCode(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                              uint32_t line) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Counts recorded diagnoses, whether or not they are sent later. Source and description keep
  // their old values here.
  ++m_diagCount;
  m_current.mainCode = mainCode;
  m_current.detailedCode = detailedCode;
  // Just the pointer is stored, so the text must outlive the record. String literals such as
  // __FILE__ do.
  m_current.file = file != nullptr ? file : EMPTY_TEXT;
  m_current.function = function != nullptr ? function : EMPTY_TEXT;
  m_current.line = line;
  return DIA_OK;
}

MotionResult Dia::setCmdSourceInfo(const CmdSourceInfoInternal& source) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_current.source.type = source.type;
  m_current.source.number = source.number;
  // The argument may be this record's own source; copyText copes with source and target being the
  // same memory.
  copyText(m_current.source.name, sizeof m_current.source.name, source.name);
  return DIA_OK;
}

MotionResult Dia::setCmdSourceInfo(CmdSourceType type, const char* name, uint32_t number) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_current.source.type = type;
  m_current.source.number = number;
  copyText(m_current.source.name, sizeof m_current.source.name, name);
  return DIA_OK;
}

MotionResult Dia::setDescription(const char* text) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The text is taken literally, so a percent sign in it needs no escaping, unlike in
  // setDescriptionFmt.
  copyText(m_current.description, sizeof m_current.description, text);
  return DIA_OK;
}

MotionResult Dia::setDescriptionFmt(const char* format, ...) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (format == nullptr) {
    m_current.description[0] = '\0';
    return DIA_OK;
  }
  va_list args;
  va_start(args, format);
  // Longer text is cut to the size of the description, which does not count as a failure; a
  // negative result means a formatting error and leaves the description empty.
  if (std::vsnprintf(m_current.description, sizeof m_current.description, format, args) < 0) {
    m_current.description[0] = '\0';
  }
  va_end(args);
  return DIA_OK;
}

// Common last step of the setNewDiag overloads. It uses up args but leaves va_end to the caller
// that started the list, and it does not touch the command source.
MotionResult Dia::setNewDiagInternal(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                                     uint32_t line, const char* format, va_list args) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  setDiagCode(mainCode, detailedCode, file, function, line);
  if (format == nullptr) {
    m_current.description[0] = '\0';
  } else if (std::vsnprintf(m_current.description, sizeof m_current.description, format, args) < 0) {
    m_current.description[0] = '\0';
  }
  return DIA_OK;
}

// Sets no source, so the one from an earlier call stays in the record and still decides the unit
// and location when the diagnosis is sent.
MotionResult Dia::setNewDiag(uint32_t mainCode, uint32_t detailedCode, const char* file, const char* function,
                             uint32_t line, const char* format, ...) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  va_list args;
  va_start(args, format);
  const MotionResult result = setNewDiagInternal(mainCode, detailedCode, file, function, line, format, args);
  va_end(args);
  return result;
}

MotionResult Dia::setNewDiag(uint32_t mainCode, uint32_t detailedCode, const CmdSourceInfo& source, const char* file,
                             const char* function, uint32_t line, const char* format, ...) {
  // Held over both steps, so another thread cannot send the new source together with the old
  // codes.
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  setCmdSourceInfo(source.type, source.name, source.number);
  va_list args;
  va_start(args, format);
  const MotionResult result = setNewDiagInternal(mainCode, detailedCode, file, function, line, format, args);
  va_end(args);
  return result;
}

MotionResult Dia::setNewDiag(uint32_t mainCode, uint32_t detailedCode, const CmdSourceInfoInternal& source,
                             const char* file, const char* function, uint32_t line, const char* format, ...) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The source may be this object's own record: copy before writing.
  CmdSourceInfoInternal copy;
  copy.type = source.type;
  copy.number = source.number;
  copyText(copy.name, sizeof copy.name, source.name);
  setCmdSourceInfo(copy.type, copy.name, copy.number);
  va_list args;
  va_start(args, format);
  const MotionResult result = setNewDiagInternal(mainCode, detailedCode, file, function, line, format, args);
  va_end(args);
  return result;
}

MotionResult Dia::setNewDiag(uint32_t mainCode, uint32_t detailedCode, const char* address, const char* file,
                             const char* function, uint32_t line, const char* format, ...) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A null address leaves both the URI and the source as they were.
  if (address != nullptr) {
    char buffer[CMD_SOURCE_NAME_SIZE];
    copyText(buffer, sizeof buffer, address);
    char* star = std::strchr(buffer, '*');
    if (star != nullptr) {
      // The first "*" stands for this object's name.
      std::string uri(buffer, static_cast<size_t>(star - buffer));
      uri += m_objName;
      uri += star + 1;
      copyText(buffer, sizeof buffer, uri.c_str());
    }
    // From here on the object itself reports under this address, not just this one diagnosis.
    m_objUri = buffer;
    setCmdSourceInfo(CmdSourceType::DATALAYER, buffer, 0);
  }
  va_list args;
  va_start(args, format);
  const MotionResult result = setNewDiagInternal(mainCode, detailedCode, file, function, line, format, args);
  va_end(args);
  return result;
}

MotionResult Dia::sendDiagnosis(const char* file, const char* function, uint32_t line) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // With both codes set, the record goes out with the location it already has and the arguments of
  // this call are not used.
  if (m_current.mainCode != 0 && m_current.detailedCode != 0) {
    return sendDiagnosis();
  }
  m_current.file = file != nullptr ? file : EMPTY_TEXT;
  m_current.function = function != nullptr ? function : EMPTY_TEXT;
  m_current.line = line;
  // With this type the send below keeps the caller's file and line instead of replacing them with
  // a leftover source.
  m_current.source.type = CmdSourceType::NOT_INIT;
  ++m_diagCount;
  m_current.mainCode = UNSET_MAIN_CODE;
  m_current.detailedCode = UNSET_DETAILED_CODE;
  copyText(m_current.description, sizeof m_current.description, "Diagnosis codes have not been set");
  return sendDiagnosis();
}

MotionResult Dia::sendDiagnosis() {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  char unitName[CMD_SOURCE_NAME_SIZE];
  copyText(unitName, sizeof unitName, TRACE_UNIT_NAME);
  const CmdSourceType sourceType = m_current.source.type;
  if (sourceType != CmdSourceType::NOT_INIT && sourceType != CmdSourceType::KERNEL) {
    copyText(unitName, sizeof unitName, sourceKey(sourceType));
    // The source stands in for the location: file is the source's name.
    m_current.file = m_current.source.name;
    m_current.function = EMPTY_TEXT;
    m_current.line = m_current.source.number;
  }

  // Runs before the log is looked up, so the first error is saved even when no log is available.
  // Later errors do not replace it until clear.
  if (m_firstErrorOpen && (isError(m_current.mainCode) || m_current.mainCode == FIRST_ERROR_MESSAGE_CODE)) {
    m_firstError = m_current;
    // A file that pointed into the current record points into the copy's own name.
    if (m_current.file == m_current.source.name) {
      m_firstError.file = m_firstError.source.name;
    }
    m_firstErrorOpen = false;
  }

  const std::shared_ptr<::common::log::diagnosis::ILog4> log = motion::common::ExtDepMgr::getInstance().getDiagnosisLog();
  // Without a log the trace output takes its place and the call still reports success.
  if (!log) {
    MOV_TRACE_ERR("%s", "Diagnosis bundle is not loaded");
    MOV_TRACE_MSG("Diagnosis sent: main=0x%X, detail=0x%X, uri=%s, addInfo=%s, unit=%s, file=%s, line=%u",
                  m_current.mainCode, m_current.detailedCode, m_objUri.c_str(), m_current.description, unitName,
                  m_current.file, m_current.line);
    return DIA_OK;
  }
  // Fetched again for the send: a log removed meanwhile fails the send.
  const std::shared_ptr<::common::log::diagnosis::ILog4> sendLog =
      motion::common::ExtDepMgr::getInstance().getDiagnosisLog();
  if (!sendLog) {
    return DIA_FAILED;
  }

  ::common::log::diagnosis::LogParametersExtended parameters;
  parameters.classType = ::common::log::diagnosis::LogParametersExtended::CLASS_TYPE;
  parameters.detailedDiagnosisCode = m_current.detailedCode;
  // The parameters point into m_objUri, the record and the local unitName, so the mutex must stay
  // held until log returns.
  parameters.entity = m_objUri.c_str();
  parameters.format = "AddInfo: %s";
  parameters.origin = TRACE_ORIGIN;
  parameters.unitName = unitName;
  parameters.fileName = trace_detail::reduceFileName(m_current.file);
  parameters.functionName = m_current.function;
  parameters.line = static_cast<int32_t>(m_current.line);
  const int32_t result = sendLog->log(DIAGNOSIS_LOG_TYPE, m_current.mainCode, parameters,
                                      static_cast<const char*>(m_current.description));
  return result < 0 ? DIA_FAILED : DIA_OK;
}

MotionResult Dia::getDiagInfo(uint32_t& mainCode, uint32_t& detailedCode, std::string& name, std::string& uri,
                              CmdSourceInfoInternal& source, std::string& description) const {
  // One lock around the whole copy gives values that belong together; calling the single getters
  // in turn could mix two diagnoses.
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  mainCode = m_current.mainCode;
  detailedCode = m_current.detailedCode;
  name = m_objName;
  uri = m_objUri;
  source = m_current.source;
  description = m_current.description;
  return DIA_OK;
}

// Builds "key|name|number", for example "key.plc|Main|12". Text that does not fit is cut and still
// gives DIA_OK. The number is printed as a signed int, so values above 2147483647 appear negative.
MotionResult Dia::sourceToString(char* buffer, size_t size, const CmdSourceInfoInternal& source) {
  if (buffer == nullptr || size == 0) {
    return DIA_FAILED;
  }
  char name[CMD_SOURCE_NAME_SIZE];
  copyText(name, sizeof name, source.name);
  const int written = std::snprintf(buffer, size, "%s|%s|%d", sourceKey(source.type), name,
                                    static_cast<int>(source.number));
  return written < 0 ? DIA_FAILED : DIA_OK;
}

MotionResult Dia::sourceToString(std::string& text, const CmdSourceInfoInternal& source) {
  char buffer[CMD_SOURCE_NAME_SIZE];
  const MotionResult result = sourceToString(buffer, sizeof buffer, source);
  // On failure the caller gets an empty string rather than the old content.
  text = result == DIA_OK ? buffer : "";
  return result;
}

std::string Dia::getObjName() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_objName;
}

std::string Dia::getObjUri() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_objUri;
}


std::string Dia::getCmdSrcString() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::string text;
  sourceToString(text, m_current.source);
  return text;
}

// Like the other first-error getters it shows the reset record until an error has been sent;
// setting an error code alone does not fill it.
std::string Dia::getFirstErrorCmdSrcString() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::string text;
  sourceToString(text, m_firstError.source);
  return text;
}

std::string Dia::getDescription() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_current.description;
}

std::string Dia::getFirstErrorDescription() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_firstError.description;
}

uint32_t Dia::getMainDiagCode() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_current.mainCode;
}

uint32_t Dia::getDetailedDiagCode() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_current.detailedCode;
}

uint32_t Dia::getDetailedDiagCodeWithMask() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return withMask(m_current.detailedCode);
}

// Zero means that no first error has been saved since construction or the last clear.
uint32_t Dia::getFirstErrorMainDiagCode() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_firstError.mainCode;
}

uint32_t Dia::getFirstErrorDetailedDiagCode() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_firstError.detailedCode;
}

uint32_t Dia::getFirstErrorDetailedDiagCodeWithMask() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return withMask(m_firstError.detailedCode);
}


// Grows for the whole life of the object, so a caller can compare two readings to see whether a
// new diagnosis was recorded.
uint64_t Dia::getDiagCount() const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_diagCount;
}

void Dia::getFileSrc(const char*& file, uint32_t& line) const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // After a send this may point to the source name inside the record, whose text changes with the
  // next source. Use or copy it before then.
  file = m_current.file;
  line = m_current.line;
}

void Dia::getFirstErrorFileSrc(const char*& file, uint32_t& line) const {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // May point into the saved record's own source name, which clear wipes, so copy the text if it
  // has to last.
  file = m_firstError.file;
  line = m_firstError.line;
}

// These two return references without locking. The caller must make sure that no other thread
// changes the name or URI while the reference is in use; otherwise take the copies from getObjName
// and getObjUri.
const std::string& Dia::getObjNameRef() const { return m_objName; }
const std::string& Dia::getObjUriRef() const { return m_objUri; }

}  // namespace motion::core::dia
