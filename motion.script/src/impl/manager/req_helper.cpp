/*
 * Gives the request families their common steps: fetch an interface table, check and unpack the
 * input, answer with a result or an error table, and look up diagnosis texts. The checking helpers
 * return false on failure and mostly fill the output with an error table themselves, so a caller
 * can just return. Error texts come from a catalogue that is loaded from a JSON file when first
 * needed, published through an atomic pointer and read without a lock from then on. Names handed
 * out by the unpacking helpers point into the request's own data and live no longer than it does.
 */
#include "manager/req_helper.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "common/file_system_helper.h"
#include "common/metadata_helper.h"
#include "manager/motion_request_manager.h"
#include "motion/core/i_obj.h"
#include "motion/script/debug_trace.h"
#include "motion/script/dia.h"
#include "motion/script/i_motion_request_manager.h"
#include "registration_file_generated.h"

namespace motion::script {

using ::script::manager::ScriptManagerResult;

namespace {
constexpr std::size_t TEXT_SIZE = 500;

const char* reduceFileName(const char* file) { return DebugTrace::reduceFileName(file); }
}  // namespace

void ReqHelper::unpackBaseFB(const fb::Cmd_Base* base, CmdSourceInfo& source) {
  source.type = motion::core::dia::CmdSourceType::SCRIPT;
  source.name = base != nullptr && base->srcName() != nullptr ? base->srcName()->c_str() : "";
  source.number = base != nullptr ? static_cast<std::uint32_t>(base->srcLine()) : 0;
}

void ReqHelper::unpackBaseFB(const fb::Cmd_Base* base, CmdSourceInfo& source, const char*& name) {
  unpackBaseFB(base, source);
  name = base != nullptr && base->objName() != nullptr ? base->objName()->c_str() : "";
}

void ReqHelper::unpackLimitsFB(const fb::Cmd_DynLimits* limits, motion::core::cmd::DynamicLimitsT& out) {
  // Reset first, so a request without limits yields the default values and nothing is left over
  // from an earlier use of out.
  out = motion::core::cmd::DynamicLimitsT{};
  if (limits == nullptr) return;
  out.vel = limits->vel();
  out.acc = limits->acc();
  out.dec = limits->dec();
  out.jerkAcc = limits->jrkAcc();
  out.jerkDec = limits->jrkDec();
}

// Builds the text from the catalogue entry followed by the caller's text. cmp may be null: the
// lookup then uses a catalogue that is already loaded, or leaves that part empty. The first error
// may have to load the catalogue from file and so takes longer than later ones.
void ReqHelper::fillErrorFB(IScriptCmp* cmp, Variant* out, std::uint32_t main, std::uint32_t detailed,
                            const char* text, const char* file, int line, const char* function) {
  if (out == nullptr) return;
  std::string catalogueText;
  getDetailedDiagnosisText(cmp, main, detailed, catalogueText);
  char description[TEXT_SIZE];
  std::snprintf(description, sizeof(description), "%s", catalogueText.c_str());
  const std::size_t used = std::strlen(description);
  // A catalogue text of 100 characters leaves room for 398 of the caller's. With 499 already used,
  // 498 - used would wrap around to a huge size, which this test prevents.
  if (used < TEXT_SIZE - 1 && text != nullptr) {
    // At most 498 characters with the caller's text.
    std::strncat(description, text, TEXT_SIZE - 2 - used);
  }
  char position[TEXT_SIZE];
  // Gives for example "req_helper.cpp:42 : checkFlatbuffer()", cut at 499 characters.
  std::snprintf(position, sizeof(position), "%s:%d : %s()", reduceFileName(file != nullptr ? file : ""), line,
                function != nullptr ? function : "");
  flatbuffers::FlatBufferBuilder builder(1024);
  // Flatbuffers does not allow strings or vectors to be created while a table is open, so both are
  // finished before the table builder starts.
  const auto descriptionOffset = builder.CreateString(description);
  const auto positionsOffset = builder.CreateVectorOfStrings(std::vector<std::string>{position});
  fb::Cmd_ErrorBuilder table(builder);
  table.add_mainDiagnosisCode(main);
  table.add_detailedDiagnosisCode(detailed);
  table.add_dynamicDescription(descriptionOffset);
  table.add_sourcePositions(positionsOffset);
  builder.Finish(table.Finish());
  out->setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
}

// On success table is not null. On failure the error table is already in out and the caller only
// has to return; the two functions below work the same way.
bool ReqHelper::getMotionCmdIF(IScriptCmp* cmp, const MotionCmdIf2T*& table, Variant* out) {
  if (cmp == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "getMotionCmdIF");
    return false;
  }
  table = cmp->getMotionCmdIf();
  if (table == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, "getMotionCmdIF");
    return false;
  }
  return true;
}

bool ReqHelper::getMotionSysIF(IScriptCmp* cmp, const MotionSysIf2T*& table, Variant* out) {
  if (cmp == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "getMotionSysIF");
    return false;
  }
  table = cmp->getMotionSysIf();
  if (table == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, "getMotionSysIF");
    return false;
  }
  return true;
}

bool ReqHelper::getMotionDataIF(IScriptCmp* cmp, const MotionDataIfT*& table, Variant* out) {
  if (cmp == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "getMotionDataIF");
    return false;
  }
  table = cmp->getMotionDataIf();
  if (table == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, "getMotionDataIF");
    return false;
  }
  return true;
}

// Must succeed before rootTable is used on the same value, because reading a table follows offsets
// in the data without checking them. A null verify function counts as a failed verification.
bool ReqHelper::checkFlatbuffer(IScriptCmp* cmp, VerifyFn verify, const Variant* in, Variant* out) {
  if (in == nullptr || in->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NOT_FLATBUFFERS, __FILE__, __LINE__, "checkFlatbuffer");
    return false;
  }
  // A flatbuffer value without bytes holds no table: its verification fails.
  const auto* bytes = static_cast<const std::uint8_t*>(in->getData());
  flatbuffers::Verifier verifier(bytes, bytes != nullptr ? in->getSize() : 0);
  if (verify == nullptr || bytes == nullptr || !verify(verifier)) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_VERIFY_FAILED, __FILE__, __LINE__, "checkFlatbuffer");
    return false;
  }
  return true;
}

// For requests whose input is just an object name. It does not ask whether the object is attached
// to the script instance, as getSimpleCmdData does. The name points into the input variant.
bool ReqHelper::getSimpleStateData(IScriptCmp* cmp, const Variant* in, const std::string&,
                                   const MotionDataIfT*& table, const char*& name, Variant* out) {
  if (!getMotionDataIF(cmp, table, out)) return false;
  if (in == nullptr || in->getType() != comm::datalayer::VariantType::STRING || in->getString() == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NOT_STRING, __FILE__, __LINE__, "getSimpleStateData");
    return false;
  }
  name = in->getString();
  return true;
}

// Tells the script manager which script line is being carried out. On failure it writes an error
// table to out, even though a caller may choose to go on.
bool ReqHelper::reportCodePosition(IScriptCmp* cmp, const std::string& instance, const CmdSourceInfo& source,
                                   Variant* out) {
  const ScriptMgrIfT* mgr = cmp != nullptr ? cmp->getScriptMgrIf() : nullptr;
  if (mgr == nullptr || mgr->setCurrentCodePosition == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "setCurrentCodePosition");
    return false;
  }
  const std::string sourceName = source.name != nullptr ? source.name : "";
  const std::uint64_t line = source.number;
  mgr->setCurrentCodePosition(mgr->handle, instance, sourceName, line);
  return true;
}

// Common entry of the motion commands: table, verification, unpacking, code position, attachment,
// in that order. True means that table, source and name are filled and that the object belongs to
// the calling script instance.
bool ReqHelper::getSimpleCmdData(IScriptCmp* cmp, const Variant* in, const std::string& instance,
                                 const MotionCmdIf2T*& table, CmdSourceInfo& source, const char*& name,
                                 Variant* out) {
  if (cmp == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_COMPONENT, __FILE__, __LINE__, "getSimpleCmdData");
    return false;
  }
  table = cmp->getMotionCmdIf();
  if (table == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, "getSimpleCmdData");
    return false;
  }
  if (!checkFlatbuffer(cmp, &verifyTable<fb::Cmd_Base>, in, out)) return false;
  unpackBaseFB(rootTable<fb::Cmd_Base>(in->getData()), source, name);
  // Comes before the attachment check, so the position is current for a refused command too. The
  // result is not evaluated. Without a script manager the error table written here is the one the
  // caller gets, since checkAttachedObject then fails without writing any.
  reportCodePosition(cmp, instance, source, out);
  return checkAttachedObject(cmp, instance, name, out);
}

// An empty array is valid and gives an empty list. names is filled completely before the objects
// are checked, so it also holds entries after a failure.
bool ReqHelper::getObjArrayData(IScriptCmp* cmp, const Variant* in, const std::string&,
                                std::vector<std::string>& names, Variant* out) {
  const MotionSysIf2T* sys = nullptr;
  if (!getMotionSysIF(cmp, sys, out)) return false;
  if (in == nullptr || in->getType() != comm::datalayer::VariantType::ARRAY_STRING) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NOT_STRING_ARRAY, __FILE__, __LINE__, "getObjArrayData");
    return false;
  }
  names.clear();
  const char* const* strings = in->getStringTable();
  const std::size_t count = in->getCount();
  // Null entries become empty strings, which keeps the positions in names equal to those in the
  // request.
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(strings != nullptr && strings[i] != nullptr ? strings[i] : "");
  GetDiagObjFn getDiag = sysGetDiagObj(sys);
  for (const std::string& name : names) {
    if (getDiag == nullptr || getDiag(sys->head[0], name.c_str()) == nullptr) {
      // Appended to the catalogue text, so that the message ends for example in " (AxisX)". The
      // first unknown object ends the check; later ones are not reported.
      const std::string text = " (" + name + ")";
      fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, text.c_str(), __FILE__, __LINE__, "getObjArrayData");
      return false;
    }
  }
  return true;
}

// True only if name is in the set the script manager lists for this instance. A missing script
// manager gives false without an error table, so callers must not count on one after every
// failure.
bool ReqHelper::checkAttachedObject(IScriptCmp* cmp, const std::string& instance, const char* name, Variant* out) {
  const ScriptMgrIfT* mgr = cmp != nullptr ? cmp->getScriptMgrIf() : nullptr;
  if (mgr == nullptr || mgr->getAttachedObjects == nullptr) return false;
  std::set<std::string> attached;
  // A list the script manager refuses is its own failure: no table here.
  if (::script::manager::isFailure(mgr->getAttachedObjects(mgr->handle, instance, attached))) return false;
  if (name != nullptr && attached.count(name) != 0) return true;
  fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NOT_ATTACHED, __FILE__, __LINE__, "checkAttachedObject");
  return false;
}

// Turns the kernel's result into the answer of a request. The outcome is carried by responseId and
// out while the return value is 0 in each case, and the callback built in addReqHandler translates
// the two special ids into script manager errors. out must not be null here, unlike in
// fillErrorFB.
ScriptManagerResult ReqHelper::cmdFinish(IScriptCmp* cmp, const char* name, const std::string&,
                                         motion::core::MotionResult result, std::uint64_t id,
                                         std::uint32_t successId, std::uint32_t& responseId, Variant* out) {
  if (result == KERNEL_OK) {
    SCRIPT_TRACE_MSG("  --> success! cmdID is %llu", static_cast<unsigned long long>(id));
    // The answer to a successful command is its command id, for later requests to refer to.
    out->setValue(id);
    responseId = successId;
    return 0;
  }
  SCRIPT_TRACE_MSG("  --> failed! error is 0x%08X", result);
  // Set for all failures; the preparation limit replaces it below.
  responseId = 0x8002DEADu;
  if (result == KERNEL_NO_OBJECT) {
    fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, "cmdFinish");
  } else if (result == KERNEL_PREP_LIMIT) {
    SCRIPT_TRACE_MSG(" --> cmd send failed, preparation limit reached! requestID is %lu",
                     static_cast<unsigned long>(successId));
    responseId = 0x8002FEEDu;
    // This case answers with a plain value instead of an error table, and the different response
    // id lets the script manager tell it from a real failure.
    out->setValue(PREP_LIMIT_VALUE);
  } else {
    fillCmdErrorDetailInfo(cmp, name, out);
  }
  return 0;
}

// The motion result does not say why a command failed, so the codes are read from the object's
// diagnosis. They are the ones it holds at this moment, so the call belongs directly after the
// failed command.
void ReqHelper::fillCmdErrorDetailInfo(IScriptCmp* cmp, const char* name, Variant* out) {
  const MotionSysIf2T* sys = cmp != nullptr ? cmp->getMotionSysIf() : nullptr;
  if (sys == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_REQUEST, DIA_NO_TABLE, __FILE__, __LINE__, "fillCmdErrorDetailInfo");
    return;
  }
  GetDiagObjFn getDiag = sysGetDiagObj(sys);
  motion::core::dia::IDia* dia = getDiag != nullptr && name != nullptr ? getDiag(sys->head[0], name) : nullptr;
  // Covers a missing lookup function, a null name and an unknown object alike.
  if (dia == nullptr) {
    fillErrorFB(cmp, out, DIA_MAIN_KERNEL, DIA_NO_OBJECT, __FILE__, __LINE__, "fillCmdErrorDetailInfo");
    return;
  }
  fillErrorFB(cmp, out, dia->getMainDiagCode(), dia->getDetailedDiagCode(), __FILE__, __LINE__,
              "fillCmdErrorDetailInfo");
}

// ----------------------------------------------------------------- catalogue

namespace {
using Catalogue = std::map<std::uint32_t, std::map<std::uint32_t, std::string>>;
// Filled once under the lock, then published; lookups read the published
// map without a lock and it never changes afterwards.
std::mutex g_catalogueMutex;
// Null means not loaded yet or cleared. The release store on publishing pairs with the acquire
// load in the lookup, so a reader that sees the pointer also sees the complete map.
std::atomic<const Catalogue*> g_catalogue{nullptr};
// Catalogues replaced by clearCache stay alive: a lookup may still read one.
std::vector<std::unique_ptr<Catalogue>> g_catalogues;

// Reads the number as hexadecimal with or without prefix: "0x10" and "10" both give 16. Reading
// stops at the first other character, so "12G" gives 0x12, and text without digits gives 0.
std::uint32_t parseCode(const char* text) {
  if (text == nullptr) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16));
}
}  // namespace

void ReqHelper::clearCache() {
  std::lock_guard lock(g_catalogueMutex);
  // Only withdraws the pointer; the next lookup loads the file again.
  g_catalogue.store(nullptr, std::memory_order_release);
}

// The bundle's own folder has priority and is not checked for existence. Without a bundle path the
// source tree is searched relative to the work folder, with backslashes first and then with
// slashes. The folder names tried here end in a separator, because callers append the file name
// directly.
std::string ReqHelper::getResourceDiagnosisPath(IScriptCmp* cmp) {
  if (cmp != nullptr && !cmp->getBundlePath().empty()) return cmp->getBundlePath() + SCRIPT_DIAGNOSIS_FOLDER;
  const std::string work = FileSystemHelper::getWorkFolder();
  if (work.empty()) return "";
  for (const char* folder : {"\\..\\..\\..\\..\\src\\impl\\resources\\diagnostics\\",
                             "/../../../../src/impl/resources/diagnostics/"}) {
    const std::string path = work + folder;
    if (FileSystemHelper::dirExists(path)) return path;
  }
  return "";
}

// The same search as above without the bundle step. An empty result makes the caller look for the
// schema file in the current folder.
std::string ReqHelper::getRegistrationFilePath() {
  const std::string work = FileSystemHelper::getWorkFolder();
  if (work.empty()) return "";
  for (const char* folder :
       {"\\..\\..\\..\\..\\dependencies\\bundle\\common.log.diagnosis\\public\\bfbs\\common\\log\\diagnosis\\",
        "/../../../../dependencies/bundle//common.log.diagnosis/public/bfbs/common/log/diagnosis/"}) {
    const std::string path = work + folder;
    if (FileSystemHelper::dirExists(path)) return path;
  }
  return "";
}

namespace {

// Gets the schema that the JSON parser needs. The data layer is asked first: the metadata of the
// registration node names its write type, and that address is read. If either step fails or
// returns no bytes, the schema file from disk is used. cmp must not be null; the caller has
// checked it.
bool readSchema(IScriptCmp* cmp, Variant& schema) {
  MotionRequestManager* mgr = cmp->getRequestMgr();
  comm::datalayer::IClient* client = mgr != nullptr ? mgr->getDlClient() : nullptr;
  if (client == nullptr) return false;
  std::string typeAddress;
  comm::datalayer::DlResult r =
      comm::datalayer::MetadataHelper::getMetadataAddressSync(client, "diagnosis/registration/register", "writeType", typeAddress, "");
  // Read only if the address was found; otherwise r keeps the first error and the next test goes
  // on to the file.
  if (static_cast<int32_t>(r) >= 0) r = client->readSync(typeAddress, &schema, "");
  if (static_cast<int32_t>(r) >= 0 && schema.getSize() != 0) return true;
  const std::string file = ReqHelper::getRegistrationFilePath() + "registration_file.bfbs";
  // Opened as binary because the schema is a flatbuffer and newline conversion could change its
  // bytes.
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    SCRIPT_TRACE_ERR("Couldn't got type information of file '%s', error code: %s.", file.c_str(), "DL_INVALID_ADDRESS");
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  schema.setFlatbuffers(bytes.data(), bytes.size());
  return true;
}

}  // namespace

namespace {
// Declared early because the public function below uses it. The caller must hold g_catalogueMutex,
// which is not recursive, so nothing called while loading may look up a diagnosis text.
bool loadCatalogueLocked(IScriptCmp* cmp);
}

// Loads even if a catalogue is present and then replaces it, whereas a lookup loads only when
// there is none.
bool ReqHelper::loadDiagnosisCacheFromJsonFile(IScriptCmp* cmp) {
  std::lock_guard lock(g_catalogueMutex);
  return loadCatalogueLocked(cmp);
}

namespace {
bool loadCatalogueLocked(IScriptCmp* cmp) {
  if (cmp == nullptr) return false;
  // The same folder and file name that Dia registers with the diagnosis service, provided the
  // bundle path is set.
  const std::string file = ReqHelper::getResourceDiagnosisPath(cmp) + SCRIPT_DIAGNOSIS_FILE;
  // A client is required even though the schema might come from disk: without a connection nothing
  // is loaded, and the next lookup tries again.
  if (cmp->getRequestMgr() == nullptr || cmp->getRequestMgr()->getDlClient() == nullptr) return false;
  Variant schema;
  if (!readSchema(cmp, schema)) return false;
  std::ifstream stream(file);
  if (!stream) {
    SCRIPT_TRACE_ERR("Could not evaluate file stream of file '%s'. Maybe the file does not exist.", file.c_str());
    return false;
  }
  std::stringstream text;
  text << stream.rdbuf();
  comm::datalayer::IFlatbufferJson* json = cmp->getFlatbufferJson();
  if (json == nullptr) return false;
  Variant parsed;
  std::string error;
  // The parser turns the JSON text into a flatbuffer laid out by the schema, which the generated
  // classes below can read.
  const comm::datalayer::DlResult r = json->parseJson(text.str(), schema, &parsed, &error);
  if (static_cast<int32_t>(r) < 0) {
    SCRIPT_TRACE_ERR("Failed to parse json string from file '%s', error code: %s, detailed error: %s.", file.c_str(),
                     r.toString(), error.c_str());
    return false;
  }
  namespace dfb = common::log::diagnosis::fbs;
  if (parsed.getType() != comm::datalayer::VariantType::FLATBUFFERS || parsed.getData() == nullptr) {
    SCRIPT_TRACE_ERR("%s", "Invalid argument type for registrationData.");
    return false;
  }
  // The loops below follow offsets inside the buffer, so it is verified before the first access.
  flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(parsed.getData()), parsed.getSize());
  if (!dfb::VerifyRegistrationFileBuffer(verifier)) {
    SCRIPT_TRACE_ERR("%s", "Invalid argument type for registrationData.");
    return false;
  }
  // Built completely in private; an error on the way here leaves the published catalogue as it
  // was.
  auto catalogue = std::make_unique<Catalogue>();
  const dfb::RegistrationFile* root = dfb::GetRegistrationFile(parsed.getData());
  for (const dfb::MainDiagnostic* main : *root->mainDiagnostics()) {
    if (main->detailedDiagnostics() == nullptr) continue;
    const std::uint32_t mainCode = parseCode(main->number()->c_str());
    for (const dfb::DetailedDiagnostic* detailed : *main->detailedDiagnostics()) {
      // The first text of a pair wins.
      (*catalogue)[mainCode].emplace(parseCode(detailed->number()->c_str()), detailed->text()->str());
    }
  }
  g_catalogue.store(catalogue.get(), std::memory_order_release);
  g_catalogues.push_back(std::move(catalogue));
  return true;
}
}  // namespace

// Returns false with an empty text if the catalogue cannot be loaded or lacks the pair.
// fillErrorFB ignores the result and then shows the caller's text alone.
bool ReqHelper::getDetailedDiagnosisText(IScriptCmp* cmp, std::uint32_t main, std::uint32_t detailed,
                                         std::string& text) {
  text.clear();
  const Catalogue* catalogue = g_catalogue.load(std::memory_order_acquire);
  if (catalogue == nullptr) {
    std::lock_guard lock(g_catalogueMutex);
    // Checked again under the lock: another thread may have loaded the catalogue while this one
    // waited, and a second load would be wasted.
    catalogue = g_catalogue.load(std::memory_order_acquire);
    if (catalogue == nullptr) {
      // A failed load is not remembered, so each later lookup tries again until one succeeds, for
      // example once the data layer is connected.
      if (!loadCatalogueLocked(cmp)) return false;
      catalogue = g_catalogue.load(std::memory_order_acquire);
    }
  }
  // No lock is needed from here on: the map is not changed after publishing, and clearCache does
  // not delete it.
  auto mainIt = catalogue->find(main);
  if (mainIt != catalogue->end()) {
    auto it = mainIt->second.find(detailed);
    if (it != mainIt->second.end()) {
      text = it->second;
      return true;
    }
  }
  SCRIPT_TRACE_ERR("The requested diagnosis element %08X/%08X was not found.", main, detailed);
  return false;
}


}  // namespace motion::script
