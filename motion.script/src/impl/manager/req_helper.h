#pragma once
// The steps every request family shares: take a kernel table, check and
// decode the request, report the script's code position, check the
// attachment, finish a command, write an error table; and the catalogue
// of diagnosis texts for the error tables.

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/datalayer/variant.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/motion_result.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/system/motion_sys.h"
#include "motion/script/export.h"
#include "motion/script/i_script_cmp.h"
#include "script_requests_generated.h"

namespace motion::script {

namespace fb = ::script::manager::fbtypes;
using comm::datalayer::Variant;
using motion::core::dia::CmdSourceInfo;

// Diagnosis codes of the error tables.
inline constexpr std::uint32_t DIA_MAIN_REQUEST = 0x090F2050u;
inline constexpr std::uint32_t DIA_MAIN_STOPPED = 0x090F2051u;
inline constexpr std::uint32_t DIA_MAIN_KERNEL = 0x090F2052u;
inline constexpr std::uint32_t DIA_NO_COMPONENT = 0x0C270600u;
inline constexpr std::uint32_t DIA_NOT_FLATBUFFERS = 0x0C270601u;
inline constexpr std::uint32_t DIA_NOT_STRING = 0x0C270602u;
inline constexpr std::uint32_t DIA_NOT_STRING_ARRAY = 0x0C270603u;
inline constexpr std::uint32_t DIA_VERIFY_FAILED = 0x0C270604u;
inline constexpr std::uint32_t DIA_NO_TABLE = 0x0C270605u;
inline constexpr std::uint32_t DIA_ATTACHED_ELSEWHERE = 0x0C270606u;
inline constexpr std::uint32_t DIA_NOT_ATTACHED = 0x0C270607u;
inline constexpr std::uint32_t DIA_OBJECT_STOPPED = 0x0C270608u;
inline constexpr std::uint32_t DIA_NO_OBJECT = 0x0C270609u;
inline constexpr std::uint32_t DIA_REFUSED = 0x0C27060Au;
inline constexpr std::uint32_t DIA_NO_PROBE_VALUES = 0x0C27060Bu;

inline constexpr std::uint32_t KERNEL_OK = 0x100000u;
inline constexpr std::uint32_t KERNEL_NO_OBJECT = 0xF0100004u;
inline constexpr std::uint32_t KERNEL_PREP_LIMIT = 0xF0100013u;
inline constexpr std::uint32_t PREP_LIMIT_VALUE = 0xF0000004u;
inline constexpr std::uint32_t RESPONSE_FAILED_ID = 0x8002DEADu;
inline constexpr std::uint32_t RESPONSE_PREP_LIMIT_ID = 0x8002FEEDu;

using VerifyFn = bool (*)(flatbuffers::Verifier&);

template <class T>
bool verifyTable(flatbuffers::Verifier& verifier) {
  return verifier.VerifyBuffer<T>(nullptr);
}
template <class T>
const T* rootTable(const void* buffer) {
  return flatbuffers::GetRoot<T>(buffer);
}
template <class T>
using RootFn = const T* (*)(const void*);

// A slot that an extension fills while requests run: read once, with the
// kernel's acquire ordering, and call only that copy.
template <class Fn>
Fn readSlot(void* const& slot) {
  return reinterpret_cast<Fn>(__atomic_load_n(&slot, __ATOMIC_ACQUIRE));
}

// The system table's groups (head words 1 to 4).
inline void* sysSlot(const MotionSysIf2T* sys, std::size_t group, std::size_t index) {
  auto* words = static_cast<void* const*>(sys->head[group]);
  return words != nullptr ? words[index] : nullptr;
}
using GetMotionObjectFn = motion::core::IObj* (*)(void*, const char*);
using GetDiagObjFn = motion::core::dia::IDia* (*)(void*, const char*);
inline GetMotionObjectFn sysGetMotionObject(const MotionSysIf2T* sys) {
  return reinterpret_cast<GetMotionObjectFn>(sysSlot(sys, 2, 6));
}
inline GetDiagObjFn sysGetDiagObj(const MotionSysIf2T* sys) {
  return reinterpret_cast<GetDiagObjFn>(sysSlot(sys, 3, 3));
}

// The permission text of a command option: "Once" or empty, "PermOn", else PermOff.
inline motion::core::cmd::CmdOptPermType permTypeOf(const flatbuffers::String* text) {
  using motion::core::cmd::CmdOptPermType;
  if (text == nullptr || text->size() == 0 || text->str() == "Once") return CmdOptPermType::Once;
  if (text->str() == "PermOn") return CmdOptPermType::PermOn;
  return CmdOptPermType::PermOff;
}

class MOV_SCRIPT_EXPORT ReqHelper {
 public:
  static void unpackBaseFB(const fb::Cmd_Base* base, CmdSourceInfo& source);
  static void unpackBaseFB(const fb::Cmd_Base* base, CmdSourceInfo& source, const char*& name);
  static void unpackLimitsFB(const fb::Cmd_DynLimits* limits, motion::core::cmd::DynamicLimitsT& out);
  static void fillErrorFB(IScriptCmp* cmp, Variant* out, std::uint32_t main, std::uint32_t detailed,
                          const char* text, const char* file, int line, const char* function);
  static void fillErrorFB(IScriptCmp* cmp, Variant* out, std::uint32_t main, std::uint32_t detailed,
                          const char* file, int line, const char* function) {
    fillErrorFB(cmp, out, main, detailed, "", file, line, function);
  }

  static bool getMotionCmdIF(IScriptCmp* cmp, const MotionCmdIf2T*& table, Variant* out);
  static bool getMotionSysIF(IScriptCmp* cmp, const MotionSysIf2T*& table, Variant* out);
  static bool getMotionDataIF(IScriptCmp* cmp, const MotionDataIfT*& table, Variant* out);
  static bool checkFlatbuffer(IScriptCmp* cmp, VerifyFn verify, const Variant* in, Variant* out);
  static bool getSimpleStateData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                                 const MotionDataIfT*& table, const char*& name, Variant* out);
  static bool getSimpleCmdData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                               const MotionCmdIf2T*& table, CmdSourceInfo& source, const char*& name, Variant* out);
  template <class T>
  static bool getFBCmdData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                           const MotionCmdIf2T*& table, VerifyFn verify, RootFn<T> root, const T*& request,
                           CmdSourceInfo& source, const char*& name, Variant* out, bool checkAttached);
  template <class T>
  static bool getFBCmdOptData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                              const MotionCmdIf2T*& table, VerifyFn verify, RootFn<T> root, const T*& request,
                              CmdSourceInfo& source, const char*& name, motion::core::cmd::CmdOptPermType& perm,
                              Variant* out, bool checkAttached);
  // Requests served by generic commands: the table's field 0 is the
  // Cmd_Base; the second form also gives the object name and checks that
  // it is attached to the instance.
  template <class T>
  static bool getFBMotionExtData(IScriptCmp* cmp, const Variant* in, const std::string& instance, VerifyFn verify,
                                 RootFn<T> root, const T*& request, CmdSourceInfo& source, Variant* out);
  template <class T>
  static bool getFBMotionExtData(IScriptCmp* cmp, const Variant* in, const std::string& instance, VerifyFn verify,
                                 RootFn<T> root, const T*& request, CmdSourceInfo& source, const char*& name,
                                 Variant* out);
  static bool getObjArrayData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                              std::vector<std::string>& names, Variant* out);
  static bool checkAttachedObject(IScriptCmp* cmp, const std::string& instance, const char* name, Variant* out);
  static ::script::manager::ScriptManagerResult cmdFinish(IScriptCmp* cmp, const char* name,
                                                         const std::string& instance,
                                                         motion::core::MotionResult result, std::uint64_t id,
                                                         std::uint32_t successId, std::uint32_t& responseId,
                                                         Variant* out);
  static void fillCmdErrorDetailInfo(IScriptCmp* cmp, const char* name, Variant* out);

  // Diagnosis text catalogue.
  static void clearCache();
  static bool getDetailedDiagnosisText(IScriptCmp* cmp, std::uint32_t main, std::uint32_t detailed,
                                       std::string& text);
  static bool loadDiagnosisCacheFromJsonFile(IScriptCmp* cmp);
  static std::string getResourceDiagnosisPath(IScriptCmp* cmp);
  static std::string getRegistrationFilePath();

 private:
  MOV_SCRIPT_LOCAL static bool reportCodePosition(IScriptCmp* cmp, const std::string& instance,
                                                  const CmdSourceInfo& source, Variant* out);
};

// A probe request's full configuration in the order the request gives it.
struct ProbeRequestData {
  std::int32_t measuringSignal = 0;
  std::int32_t measuringType = 0;
  std::int32_t evaluateEdge = 0;
  std::int32_t edgeDiffMode = 0;
  bool expectWindowActive = false;
  double expectWindowStart = 0.0;
  double expectWindowEnd = 0.0;
  bool markerFailureActive = false;
  std::int32_t markerFailureMaxCount = 0;
  bool deadTimeActive = false;
  double deadTimePositive = 0.0;
  double deadTimeNegative = 0.0;
  bool levelMonitoring = false;
  bool lastFlag = false;
};

class ParameterHelper {
 public:
  static std::uint16_t getMeaning(std::int8_t value) { return value >= 0 && value <= 54 ? value : 55; }
  static std::uint16_t getAttributes(std::int8_t value) { return value >= 1 && value <= 5 ? value : 0; }
  static std::uint16_t getCircleMeaning(std::int8_t value) { return value >= 0 && value <= 7 ? value : 8; }
  static std::int32_t getCoordSys(std::int8_t value) { return value >= 0 && value <= 4 ? value : 0; }
  static std::uint32_t getActivePlane(std::int8_t value) { return value == 1 || value == 2 ? value : 0; }
  static std::uint32_t getFeedGroup(std::int8_t value) { return value >= 0 && value <= 3 ? value : 4; }
  static std::int32_t getProbeExIndex(std::int8_t value) { return value == 0 || value == 1 ? value : -1; }
};

// The probe requests' texts, compared exactly; -1 for any other text or none.
namespace probetext {
inline std::int32_t indexOf(const flatbuffers::String* text, std::initializer_list<const char*> names) {
  if (text == nullptr) return -1;
  std::int32_t i = 0;
  for (const char* n : names) {
    if (text->str() == n) return i;
    ++i;
  }
  return -1;
}
inline std::int32_t getProbeIndex(const flatbuffers::String* text) { return indexOf(text, {"probe1", "probe2"}); }
inline std::int32_t getMeasuringSignal(const flatbuffers::String* text) {
  return indexOf(text, {"encoder1", "encoder2", "finetime"});
}
inline std::int32_t getMeasuringType(const flatbuffers::String* text) {
  return indexOf(text, {"continuous", "singleShot"});
}
inline std::int32_t getEvaluateEdge(const flatbuffers::String* text) {
  return indexOf(text, {"disabled", "posEdge", "negEdge", "posNeg"});
}
inline std::int32_t getEdgeDiffMode(const flatbuffers::String* text) {
  return indexOf(text, {"disabled", "standard", "negToNeg", "posToNeg", "negToPos", "posToPos"});
}
// "idle", "config", "active", "error", "undefine" for -1, else empty.
inline const char* probeStatusText(std::int32_t status) {
  switch (status) {
    case 0: return "idle";
    case 1: return "config";
    case 2: return "active";
    case 3: return "error";
    case -1: return "undefine";
    default: return "";
  }
}
inline void getProbeData(const fb::CfgProbeData* cfg, ProbeRequestData& out) {
  out = ProbeRequestData{};
  if (cfg == nullptr) return;
  out.measuringSignal = getMeasuringSignal(cfg->measuringSignal());
  out.measuringType = getMeasuringType(cfg->measuringType());
  out.evaluateEdge = getEvaluateEdge(cfg->evaluateEdge());
  out.edgeDiffMode = getEdgeDiffMode(cfg->edgeDiffMode());
  out.expectWindowActive = cfg->expectWindowActive();
  out.expectWindowStart = cfg->expectWindowStart();
  out.expectWindowEnd = cfg->expectWindowEnd();
  out.markerFailureActive = cfg->markerFailureActive();
  out.markerFailureMaxCount = cfg->markerFailureMaxCount();
  out.deadTimeActive = cfg->deadTimeActive();
  out.deadTimePositive = cfg->deadTimePositive();
  out.deadTimeNegative = cfg->deadTimeNegative();
  out.levelMonitoring = cfg->levelMonitoring();
  out.lastFlag = cfg->lastFlag();
}
}  // namespace probetext

template <class T>
bool ReqHelper::getFBCmdData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                             const MotionCmdIf2T*& table, VerifyFn verify, RootFn<T> root, const T*& request,
                             CmdSourceInfo& source, const char*& name, Variant* out, bool checkAttached) {
  if (cmp == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "getFBCmdData");
    return false;
  }
  table = cmp->getMotionCmdIf();
  if (table == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, "getFBCmdData");
    return false;
  }
  if (!checkFlatbuffer(cmp, verify, in, out)) return false;
  request = root(in->getData());
  // A table without its base names no object and no source: all of it
  // reads as empty, as absent fields do.
  unpackBaseFB(request->base(), source, name);
  reportCodePosition(cmp, instance, source, out);
  return checkAttached ? checkAttachedObject(cmp, instance, name, out) : true;
}

// The option decoding names its file without the extension in the
// positions it reports, as the script side reads them.
inline constexpr const char* OPT_DATA_FILE = "req_helper";

template <class T>
bool ReqHelper::getFBCmdOptData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                                const MotionCmdIf2T*& table, VerifyFn verify, RootFn<T> root, const T*& request,
                                CmdSourceInfo& source, const char*& name, motion::core::cmd::CmdOptPermType& perm,
                                Variant* out, bool checkAttached) {
  if (cmp == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, OPT_DATA_FILE, __LINE__, "getFBCmdOptData");
    return false;
  }
  table = cmp->getMotionCmdIf();
  if (table == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, OPT_DATA_FILE, __LINE__, "getFBCmdOptData");
    return false;
  }
  if (!checkFlatbuffer(cmp, verify, in, out)) return false;
  request = root(in->getData());
  const fb::CmdOpt_Base* opt = request->base();
  unpackBaseFB(opt != nullptr ? opt->base() : nullptr, source, name);
  perm = permTypeOf(opt != nullptr ? opt->perm() : nullptr);
  reportCodePosition(cmp, instance, source, out);
  return checkAttached ? checkAttachedObject(cmp, instance, name, out) : true;
}

template <class T>
bool ReqHelper::getFBMotionExtData(IScriptCmp* cmp, const Variant* in, const std::string& instance, VerifyFn verify,
                                   RootFn<T> root, const T*& request, CmdSourceInfo& source, Variant* out) {
  if (!checkFlatbuffer(cmp, verify, in, out)) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NOT_FLATBUFFERS, __FILE__, __LINE__, "getFBMotionExtData");
    return false;
  }
  request = root(in->getData());
  unpackBaseFB(request->base(), source);
  return reportCodePosition(cmp, instance, source, out);
}

template <class T>
bool ReqHelper::getFBMotionExtData(IScriptCmp* cmp, const Variant* in, const std::string& instance, VerifyFn verify,
                                   RootFn<T> root, const T*& request, CmdSourceInfo& source, const char*& name,
                                   Variant* out) {
  if (!getFBMotionExtData(cmp, in, instance, verify, root, request, source, out)) return false;
  unpackBaseFB(request->base(), source, name);
  return checkAttachedObject(cmp, instance, name, out);
}

}  // namespace motion::script
