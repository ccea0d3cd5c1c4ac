#include "motion/core/provider_new/provider_helper.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "allowed_operations_generated.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "motion/core/motion_constants.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/system/motion_sys.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;
namespace nt = node_tree;

namespace {
const std::string AXS_PREFIX = std::string(nt::MOTION) + nt::AXS + "/";
const std::string KIN_PREFIX = std::string(nt::MOTION) + nt::KIN + "/";
constexpr std::size_t PREFIX_LENGTH = 11;
constexpr std::size_t TEXT_LIMIT = 255;

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool nameAfterPrefix(const std::string& address, const std::string& prefix, std::string& name) {
  const auto at = address.find(prefix);
  if (at == std::string::npos) {
    return !name.empty();
  }
  // The name follows the first 11 characters of the address, as the
  // registered patterns put the prefix at the front.
  name = address.size() > PREFIX_LENGTH ? address.substr(PREFIX_LENGTH) : std::string();
  const auto slash = name.find('/');
  if (slash != std::string::npos) {
    name.resize(slash);
  }
  return !name.empty();
}

// The text of an error answer: the message, " ,DLResult: " and the result's
// name, all within 255 characters.
__attribute__((format(printf, 2, 0))) std::string answerText(dl::DlResult result, const char* format, va_list args) {
  char buffer[TEXT_LIMIT + 1] = {0};
  if (format != nullptr) {
    std::vsnprintf(buffer, sizeof(buffer), format, args);
  }
  std::string text(buffer);
  auto append = [&text](const char* piece) {
    const std::size_t room = TEXT_LIMIT > text.size() ? TEXT_LIMIT - text.size() : 0;
    text.append(piece, std::min(room, std::char_traits<char>::length(piece)));
  };
  append(" ,DLResult: ");
  append(result.toString());
  return text;
}

flatbuffers::Offset<dl::Diagnosis> buildDiagnosis(flatbuffers::FlatBufferBuilder& fbb, std::uint32_t mainCode,
                                                  std::uint32_t detailedCode, const std::string& text,
                                                  const std::string* entity,
                                                  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<dl::Diagnosis>>> cause) {
  const auto description = fbb.CreateString(text);
  flatbuffers::Offset<flatbuffers::String> entityOffset;
  if (entity != nullptr) {
    entityOffset = fbb.CreateString(*entity);
  }
  dl::DiagnosisBuilder builder(fbb);
  if (mainCode != 0) {
    builder.add_mainDiagnosisCode(mainCode);
  }
  if (detailedCode != 0) {
    builder.add_detailedDiagnosisCode(detailedCode);
  }
  builder.add_dynamicDescription(description);
  if (entity != nullptr) {
    builder.add_entity(entityOffset);
  }
  if (!cause.IsNull()) {
    builder.add_cause(cause);
  }
  return builder.Finish();
}

void answerWith(const DlResponseCallback& callback, dl::DlResult result, flatbuffers::FlatBufferBuilder& fbb) {
  dl::Variant value;
  value.setFlatbuffers(fbb.GetBufferPointer(), fbb.GetSize());
  callback(result, &value);
}

}  // namespace

bool ProviderHelper::isNumber(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return isAsciiDigit(static_cast<unsigned char>(c)); });
}

bool ProviderHelper::checkName(const std::string& name) {
  if (name.empty() || name.size() > 64) {
    return false;
  }
  const auto first = static_cast<unsigned char>(name[0]);
  if (first < 0xC0 && !isAsciiLetter(first) && !isAsciiDigit(first)) {
    return false;
  }
  for (std::size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80 && !isAsciiLetter(c) && !isAsciiDigit(c) && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

bool ProviderHelper::getObjectType(const std::string& address, ObjectType& type) {
  if (address.find(AXS_PREFIX) != std::string::npos) {
    type = ObjectType::Axis;
    return true;
  }
  if (address.find(KIN_PREFIX) != std::string::npos) {
    type = ObjectType::Kinematics;
    return true;
  }
  type = ObjectType::Undefined;
  return false;
}

std::uint32_t ProviderHelper::getConfigMainDiag(const std::string& address) {
  ObjectType type = ObjectType::Undefined;
  getObjectType(address, type);
  switch (type) {
    case ObjectType::Axis:
      return MAIN_DIAG_AXS_CFG;
    case ObjectType::Kinematics:
      return MAIN_DIAG_KIN_CFG;
    default:
      return MAIN_DIAG_SYS_CFG;
  }
}

bool ProviderHelper::getAxisName(const std::string& address, std::string& name) {
  return nameAfterPrefix(address, AXS_PREFIX, name);
}

bool ProviderHelper::getKinName(const std::string& address, std::string& name) {
  return nameAfterPrefix(address, KIN_PREFIX, name);
}

bool ProviderHelper::getObjectName(const std::string& address, std::string& name) {
  name.clear();
  if (getKinName(address, name)) {
    return true;
  }
  return getAxisName(address, name);
}

bool ProviderHelper::getLastSubNodeOfAddress(const std::string& address, std::string& last) {
  const auto slash = address.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  last = address.substr(slash + 1);
  return true;
}

bool ProviderHelper::exchangeLastSubNodeOfAddress(const std::string& address, const std::string& last,
                                                  std::string& out) {
  const auto slash = address.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  out = address.substr(0, slash + 1) + last;
  return true;
}

bool ProviderHelper::extractWildcardContentFromAddress(const std::string& address, const std::string& element,
                                                       std::string& content) {
  if (element.empty()) {
    return false;
  }
  std::string key = element;
  if (key.front() != '/') {
    key.insert(key.begin(), '/');
  }
  if (key.back() != '/') {
    key.push_back('/');
  }
  const auto at = address.find(key);
  if (at == std::string::npos) {
    return false;
  }
  const auto begin = at + key.size();
  const auto end = address.find('/', begin);
  content = address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  return true;
}

std::string ProviderHelper::getTypeString(const std::string& address) {
  if (address.size() < 2) {
    return "types/" + address;
  }
  std::string type = address;
  const auto at = type.find("/*");
  if (at != std::string::npos) {
    type.erase(at, 2);
  }
  return "types/" + type;
}

bool ProviderHelper::isAddressForOrientationUnit(const std::string& address) {
  return address.find("/cfg/geometry/orientation") != std::string::npos;
}

bool ProviderHelper::getLastMotionDiag(const IMotionSys* motionSys, const char* address, std::uint32_t& mainCode,
                                       std::uint32_t& detailedCode, std::string& text) {
  if (motionSys == nullptr || address == nullptr) {
    return false;
  }
  std::string name;
  const bool named = getObjectName(address, name);
  dia::IDia* dia = const_cast<IMotionSys*>(motionSys)->getDiagObj(named ? name.c_str() : nullptr);
  if (dia == nullptr) {
    return false;
  }
  mainCode = dia->getMainDiagCode();
  detailedCode = dia->getDetailedDiagCode();
  text = dia->getDescription();
  return true;
}

bool ProviderHelper::stringToUInt64(const std::string& text, std::uint64_t& value, std::string& error) {
  if (text.empty()) {
    error = "no number given";
    return false;
  }
  value = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!isAsciiDigit(byte)) {
      error = std::string("invalid character in number: '") + c + "'";
      return false;
    }
    const std::uint64_t digit = byte - '0';
    if (value > 1844674407370955161ULL || value * 10 > std::numeric_limits<std::uint64_t>::max() - digit) {
      error = "number too large";
      return false;
    }
    value = value * 10 + digit;
  }
  return true;
}

bool ProviderHelper::sendDlErrorResponseV(const DlResponseCallback& callback, dl::DlResult result,
                                          std::uint32_t mainCode, std::uint32_t detailedCode, const char* format,
                                          va_list args) {
  if (!callback) {
    return true;
  }
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(buildDiagnosis(fbb, mainCode, detailedCode, answerText(result, format, args), nullptr, {}));
  answerWith(callback, result, fbb);
  return true;
}

bool ProviderHelper::sendDlErrorResponse(const DlResponseCallback& callback, dl::DlResult result,
                                         std::uint32_t mainCode, std::uint32_t detailedCode, const char* format,
                                         ...) {
  va_list args;
  va_start(args, format);
  sendDlErrorResponseV(callback, result, mainCode, detailedCode, format, args);
  va_end(args);
  return true;
}

namespace {
bool sendPlain(const DlResponseCallback& callback, dl::DlResult result, std::uint32_t mainCode,
               std::uint32_t detailedCode, const char* format, ...) __attribute__((format(printf, 5, 6)));
bool sendPlain(const DlResponseCallback& callback, dl::DlResult result, std::uint32_t mainCode,
               std::uint32_t detailedCode, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProviderHelper::sendDlErrorResponseV(callback, result, mainCode, detailedCode, format, args);
  va_end(args);
  return true;
}
}  // namespace

bool ProviderHelper::sendDlErrorResponseV(IObj* object, const DlResponseCallback& callback, dl::DlResult result,
                                          std::uint32_t mainCode, std::uint32_t detailedCode, const char* format,
                                          va_list args) {
  dia::IDia* dia = object != nullptr ? object->getDiagnosis() : nullptr;
  if (dia != nullptr && dia->getMainDiagCode() != 0) {
    const std::string description = dia->getDescription();
    return sendPlain(callback, result, dia->getMainDiagCode(), dia->getDetailedDiagCode(), "%s",
                     description.c_str());
  }
  return sendDlErrorResponseV(callback, result, mainCode, detailedCode, format, args);
}

bool ProviderHelper::sendDlErrorResponse(IObj* object, const DlResponseCallback& callback, dl::DlResult result,
                                         std::uint32_t mainCode, std::uint32_t detailedCode, const char* format,
                                         ...) {
  va_list args;
  va_start(args, format);
  sendDlErrorResponseV(object, callback, result, mainCode, detailedCode, format, args);
  va_end(args);
  return true;
}

bool ProviderHelper::sendDlErrorResponseV(const DlResponseCallback& callback, dl::DlResult result,
                                          std::uint32_t mainCode, std::uint32_t detailedCode,
                                          const IDiagCollector& collector, const char* format, va_list args) {
  if (!callback) {
    return true;
  }
  const std::string text = answerText(result, format, args);
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<dl::Diagnosis>> causes;
  for (const auto& entry : collector.getAllDiag()) {
    causes.push_back(buildDiagnosis(fbb, entry.mainCode, entry.detailedCode, entry.text, &entry.uri, {}));
  }
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<dl::Diagnosis>>> cause;
  if (!causes.empty()) {
    cause = fbb.CreateVector(causes);
  }
  fbb.Finish(buildDiagnosis(fbb, mainCode, detailedCode, text, nullptr, cause));
  answerWith(callback, result, fbb);
  return true;
}

bool ProviderHelper::sendDlErrorResponse(const DlResponseCallback& callback, dl::DlResult result,
                                         std::uint32_t mainCode, std::uint32_t detailedCode,
                                         const IDiagCollector& collector, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sendDlErrorResponseV(callback, result, mainCode, detailedCode, collector, format, args);
  va_end(args);
  return true;
}

namespace {
// Nodes that name their value by its plain data-layer type ("bool8",
// "double") get the address of that type, which a client can read: taken
// as given, the reference would name no node (the compliance check of a
// booted host reports every such reference).
std::string typeAddressOf(const std::string& type) {
  return type.find('/') == std::string::npos ? "types/datalayer/" + type : type;
}
}  // namespace

void ProviderHelper::createMetaData3(const std::string& address, const std::string& rwType,
                                     const std::string& createType, const MetaDataInfo& info,
                                     const DlResponseCallback& callback, const std::string& unit, bool browse,
                                     const std::string& createOutType) {
  const bool read = (info.flags & 0x1u) != 0;
  const bool write = (info.flags & 0x2u) != 0;
  const bool create = (info.flags & 0x4u) != 0;
  const bool remove = (info.flags & 0x8u) != 0;
  std::vector<std::pair<std::string, std::string>> references;
  if (read && !rwType.empty()) {
    references.emplace_back("readType", typeAddressOf(rwType));
  }
  if (write && !rwType.empty()) {
    references.emplace_back("writeType", typeAddressOf(rwType));
  }
  if (create && !createType.empty()) {
    references.emplace_back("createType", typeAddressOf(createType));
  }
  if (create && !createOutType.empty()) {
    references.emplace_back("createOutType", typeAddressOf(createOutType));
  }
  if (!address.empty() && info.nodeClass != dl::NodeClass_Program && info.nodeClass != dl::NodeClass_Method) {
    const std::string save = determineSaveNodeFromAddress(address);
    if (!save.empty()) {
      references.emplace_back("hasSave", save);
    }
  }
  std::stable_sort(references.begin(), references.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<dl::Reference>> refs;
  for (const auto& [type, target] : references) {
    refs.push_back(dl::CreateReferenceDirect(fbb, type.c_str(), target.c_str()));
  }
  const auto refVector = fbb.CreateVector(refs);
  const auto description = fbb.CreateString(info.description);
  const auto descriptionUrl = fbb.CreateString(info.descriptionUrl);
  flatbuffers::Offset<flatbuffers::String> unitOffset;
  if (!unit.empty()) {
    unitOffset = fbb.CreateString(unit);
  }
  dl::AllowedOperationsBuilder ops(fbb);
  if (read) ops.add_read(true);
  if (write) ops.add_write(true);
  if (create) ops.add_create(true);
  if (remove) ops.add_delete_(true);
  if (!browse) ops.add_browse(false);
  const auto operations = ops.Finish();
  dl::MetadataBuilder meta(fbb);
  if (info.nodeClass != 0) {
    meta.add_nodeClass(static_cast<dl::NodeClass>(info.nodeClass));
  }
  meta.add_operations(operations);
  meta.add_description(description);
  meta.add_descriptionUrl(descriptionUrl);
  if (!unit.empty()) {
    meta.add_unit(unitOffset);
  }
  meta.add_references(refVector);
  fbb.Finish(meta.Finish());
  answerWith(callback, dl::DL_OK, fbb);
}

void ProviderHelper::createMetaData3(const std::string& address, const std::string& type, const MetaDataInfo& info,
                                     const DlResponseCallback& callback, const std::string& unit, bool browse) {
  createMetaData3(address, type, type, info, callback, unit, browse, std::string());
}

void ProviderHelper::createMetaData(const std::string& rwType, const std::string& createType,
                                    const MetaDataInfo& info, const DlResponseCallback& callback,
                                    const std::string& unit, bool browse, const std::string& createOutType) {
  createMetaData3(std::string(), rwType, createType, info, callback, unit, browse, createOutType);
}

void ProviderHelper::createMetaData(const std::string& type, const MetaDataInfo& info,
                                    const DlResponseCallback& callback, const std::string& unit, bool browse) {
  createMetaData3(std::string(), type, type, info, callback, unit, browse, std::string());
}

bool stringEndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string determineSaveNodeFromAddress(const std::string& address) {
  for (const char* ending : {"/load", "/load-all", "/save", "/save-all", "/unsaved", "/realtime/active-data"}) {
    if (stringEndsWith(address, ending)) {
      return {};
    }
  }
  auto replaceStar = [](std::string pattern, const std::string& name) {
    const auto star = pattern.find('*');
    if (star != std::string::npos) {
      pattern.replace(star, 1, name);
    }
    return pattern;
  };
  std::string name;
  if (ProviderHelper::getObjectName(address, name)) {
    ObjectType type = ObjectType::Undefined;
    auto* manager = ExtDepMgr::getInstance()->getObjectManager();
    if (!ProviderHelper::getObjectType(address, type) || manager == nullptr ||
        manager->findObject(name.c_str(), type) == nullptr) {
      return {};
    }
    const bool axis = type == ObjectType::Axis;
    const std::string base = replaceStar(axis ? nt::AXS_CFG : nt::KIN_CFG, name);
    if (address == base || address.compare(0, base.size() + 1, base + "/") == 0) {
      return replaceStar(axis ? nt::AXS_CFG_SAVE : nt::KIN_CFG_SAVE, name);
    }
    return {};
  }
  const std::string cfg = nt::MOTION_CFG;
  if (address == cfg || address.compare(0, cfg.size() + 1, cfg + "/") == 0) {
    return nt::MOTION_CFG_SAVE;
  }
  return {};
}

// ------------------------------------------------------------ ProviderHelperT

ProviderHelperT::ProviderHelperT()
    : getAxisName(&ProviderHelper::getAxisName),
      getKinName(&ProviderHelper::getKinName),
      getObjectName(&ProviderHelper::getObjectName),
      getObjectType(&ProviderHelper::getObjectType),
      checkObjectName(&ProviderHelper::checkObjectName),
      checkName(&ProviderHelper::checkName),
      createMetaData1Impl(static_cast<void (*)(const std::string&, const MetaDataInfo&, const DlResponseCallback&,
                                               const std::string&, bool)>(&ProviderHelper::createMetaData)),
      createMetaData2Impl(static_cast<void (*)(const std::string&, const std::string&, const MetaDataInfo&,
                                               const DlResponseCallback&, const std::string&, bool,
                                               const std::string&)>(&ProviderHelper::createMetaData)),
      getTypeString(&ProviderHelper::getTypeString),
      isNumber(&ProviderHelper::isNumber),
      getLastSubNodeOfAddress(&ProviderHelper::getLastSubNodeOfAddress),
      extractWildcardContentFromAddress(&ProviderHelper::extractWildcardContentFromAddress),
      sendDlErrorResponse1Impl(static_cast<bool (*)(const DlResponseCallback&, dl::DlResult, std::uint32_t,
                                                    std::uint32_t, const char*, ...)>(
          &ProviderHelper::sendDlErrorResponse)),
      sendDlErrorResponse2Impl(static_cast<bool (*)(const DlResponseCallback&, dl::DlResult, std::uint32_t,
                                                    std::uint32_t, const IDiagCollector&, const char*, ...)>(
          &ProviderHelper::sendDlErrorResponse)),
      sendDlErrorResponse3Impl(static_cast<bool (*)(IObj*, const DlResponseCallback&, dl::DlResult, std::uint32_t,
                                                    std::uint32_t, const char*, ...)>(
          &ProviderHelper::sendDlErrorResponse)),
      getConfigMainDiag(&ProviderHelper::getConfigMainDiag),
      getLastMotionDiag(&ProviderHelper::getLastMotionDiag),
      isAddressForOrientationUnit(&ProviderHelper::isAddressForOrientationUnit),
      createMetaData3Impl(static_cast<void (*)(const std::string&, const std::string&, const MetaDataInfo&,
                                               const DlResponseCallback&, const std::string&, bool)>(
          &ProviderHelper::createMetaData3)),
      createMetaData4Impl(static_cast<void (*)(const std::string&, const std::string&, const std::string&,
                                               const MetaDataInfo&, const DlResponseCallback&, const std::string&,
                                               bool, const std::string&)>(&ProviderHelper::createMetaData3)) {}

IAmCreatable* ProviderHelperT::createNew() const { return new (std::nothrow) ProviderHelperT(); }

const char* ProviderHelperT::getID() const { return PROVIDER_HELPER_T_ID; }

}  // namespace motion::core::provider_new
