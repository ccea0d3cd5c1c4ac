/*
 * Serves create, remove, browse, read and write requests for the axes of one kinematics, and
 * converts axis lists to and from FlatBuffers for code that handles a whole kinematics. Create and
 * write unpack the data, look up the configuration and change it only once the values have passed
 * their checks. A meaning is a number below 16 that serves both as the index of its text and as
 * the ACS index. Helpers that refuse a request answer the callback themselves, so a caller that
 * sees false or DL_FAILED just returns.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_axs.h"

namespace motion::core::provider_new {

namespace dl = comm::datalayer;

namespace {
// Both the number of meanings and the mark for none: 0 to 15 are valid, 16 stands for an unknown
// text or a missing meaning. MEANING_STRINGS is indexed up to this count, so the two must change
// together.
constexpr std::uint32_t MEANING_COUNT = 16;
// Has to stay equal to m_acsIndexNotGiven: extractFB tests against this constant, unpackData
// against the member.
constexpr std::uint8_t ACS_INDEX_NOT_GIVEN = 255;
constexpr const char* MEANING_NOT_DEFINED = "MEANING_NOT_DEFINED";
constexpr cfg::KinAxsDir DIR_POS = 1;
// The cast gives -1 in the representation of KinAxsDir, so comparisons hold whether or not that
// type is signed.
constexpr cfg::KinAxsDir DIR_NEG = static_cast<cfg::KinAxsDir>(-1);
constexpr cfg::KinAxsDir DIR_INVALID = 0;

// What create and write data give.
struct Unpacked {
  std::string name;
  // The flags keep "not given" apart from "given but wrong": onCreate fills in a default for the
  // first, onWrite leaves the setting alone, and both refuse the second.
  bool meaningGiven = false;
  cfg::KinAxsMeaning meaning = 0;
  bool dirGiven = false;
  cfg::KinAxsDir dir = DIR_INVALID;
};

void fail(const NodeBase::ResponseCallback& callback, dl::DlResult result, const char* format,
          const std::string& arg = {}) {
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, format, arg.c_str());
}
void failPlain(const NodeBase::ResponseCallback& callback, dl::DlResult result, const char* text) {
  // Sent through "%s" so that a percent sign in the text is not read as a format.
  ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, "%s", text);
}
void failAcs(const NodeBase::ResponseCallback& callback) {
  ProviderHelper::sendDlErrorResponse(callback, dl::DL_INVALID_CONFIGURATION, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT,
                                      "ACS index may not be greater or equal to %u.", MEANING_COUNT);
}
// A meaning text, exactly as written; MEANING_COUNT for none.
cfg::KinAxsMeaning meaningFromText(const std::string& text) {
  // The position found is also the ACS index, so reordering MEANING_STRINGS would change which
  // number a text sets.
  for (std::uint32_t i = 0; i < MEANING_COUNT; ++i) {
    if (text == MEANING_STRINGS[i]) return i;
  }
  return MEANING_COUNT;
}

const char* meaningText(cfg::KinAxsMeaning meaning) {
  return meaning < MEANING_COUNT ? MEANING_STRINGS[meaning] : MEANING_NOT_DEFINED;
}

cfg::KinAxsDir dirFromText(const std::string& text) {
  if (text == "+") return DIR_POS;
  if (text == "-") return DIR_NEG;
  // An empty text ends here too, so a direction that is present but empty counts as wrong, not as
  // absent.
  return DIR_INVALID;
}

const char* dirText(cfg::KinAxsDir dir) {
  return dir == DIR_POS ? "+" : dir == DIR_NEG ? "-" : "";
}

}  // namespace

NodeCfgKinAxs::NodeCfgKinAxs(IProviderMgr* providerMgr) : NodeCfgBase(providerMgr) {
  m_metaDataInfo.description = "kinematic axis configuration";
  m_metaDataInfo.bfbsPath = "kinCfgAxs.bfbs";
  m_metaDataInfo.nodeClass = 5;
  m_metaDataInfo.flags = 11;
}

std::string NodeCfgKinAxs::getKinAxsNameFromAddress(const std::string& address) {
  // The slash is part of the key, so an address that ends at the folder has no match and gives the
  // empty name.
  const std::string key = std::string(node_tree::KINAXS) + "/";
  const std::size_t at = address.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  // The name ends at the next slash or at the end of the address: ".../kin-axs/X/dir" and
  // ".../kin-axs/X" both give "X".
  const std::size_t end = address.find('/', begin);
  return address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool NodeCfgKinAxs::unpackData(const Variant* data, const ResponseCallback& callback, std::string& name,
                               bool& meaningGiven, cfg::KinAxsMeaning& meaning, bool& dirGiven, cfg::KinAxsDir& dir) {
  // Reset first, so nothing from the caller survives when the data gives only some of the values.
  name.clear();
  meaningGiven = false;
  meaning = 0;
  dirGiven = false;
  dir = DIR_INVALID;
  if (data == nullptr ||
      (data->getType() != dl::VariantType::STRING && data->getType() != dl::VariantType::FLATBUFFERS)) {
    failPlain(callback, dl::DL_TYPE_MISMATCH, "Invalid data type: Flatbuffer expected");
    return false;
  }
  if (data->getType() == dl::VariantType::STRING) {
    // A string carries just the axis name; both flags stay false.
    name = variantText(*data);
    return true;
  }
  const Table* table = verifiedCfgTable<Table>(data);
  if (table == nullptr) {
    failPlain(callback, dl::DL_TYPE_MISMATCH, "Invalid data type: Flatbuffer type KinCfgAxs expected");
    return false;
  }
  if (table->name() != nullptr) name = table->name()->str();
  // The index wins over the text: with acsIndex 3 the meaning is 3 whatever the text says, 16 to
  // 254 are refused, and only 255 lets the text decide.
  if (table->acsIndex() != m_acsIndexNotGiven) {
    if (table->acsIndex() >= MEANING_COUNT) {
      failAcs(callback);
      return false;
    }
    meaningGiven = true;
    meaning = table->acsIndex();
  } else if (table->meaning() != nullptr && table->meaning()->size() > 0) {
    meaningGiven = true;
    // An unknown text becomes 16 with meaningGiven true. It is not refused here but by onCreate
    // and onWrite.
    meaning = meaningFromText(table->meaning()->str());
  }
  if (table->dir() != nullptr) {
    dirGiven = true;
    dir = dirFromText(table->dir()->str());
  }
  return true;
}

void NodeCfgKinAxs::onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  Unpacked axis;
  if (!unpackData(data, callback, axis.name, axis.meaningGiven, axis.meaning, axis.dirGiven, axis.dir)) return;
  if (axis.meaningGiven && axis.meaning >= MEANING_COUNT) {
    failPlain(callback, dl::DL_INVALID_VALUE, "Invalid axis meaning");
    return;
  }
  if (!axis.meaningGiven) axis.meaning = 0;
  if (axis.dirGiven && axis.dir == DIR_INVALID) {
    failPlain(callback, dl::DL_INVALID_VALUE, "Invalid axis direction");
    return;
  }
  // Left out means positive. Together with meaning 0 above, a bare name creates an axis with the
  // first meaning and direction "+".
  if (!axis.dirGiven) axis.dir = DIR_POS;
  if (!ProviderHelper::checkObjectName(axis.name)) {
    fail(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address);
    return;
  }
  cfg::IKinCfg* cfg = nullptr;
  const DlResult found = getObjectCfg(address, cfg);
  // A null cfg counts as a failure even if the result is not negative; DL_INVALID_HANDLE is then
  // sent, because the result itself would not read as an error.
  if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
    fail(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE), "Kinematic object %s not found",
         axis.name);
    return;
  }
  if (!cfg->addKinAxs(axis.name, axis.meaning, axis.dir)) {
    fail(callback, dl::DL_INVALID_VALUE, "Axis name %s invalid", axis.name);
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgKinAxs::onRemove(const std::string& address, const ResponseCallback& callback) {
  cfg::IKinCfg* cfg = nullptr;
  const DlResult found = getObjectCfg(address, cfg);
  if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
    failPlain(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE), "Kinematic object not found");
    return;
  }
  if (!cfg->remKinAxs(getKinAxsNameFromAddress(address))) {
    failPlain(callback, dl::DL_INVALID_VALUE, "Invalid value");
    return;
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgKinAxs::onBrowse(const std::string& address, const ResponseCallback& callback) {
  cfg::IKinCfg* cfg = nullptr;
  const DlResult found = getObjectCfg(address, cfg);
  if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
    failPlain(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE), "Kinematic object not found");
    return;
  }
  Variant answer;
  // Lists all axes of the kinematics; an axis name in the address is not looked at.
  answer.setValue(cfg->getKinAxsNames());
  callback(dl::DL_OK, &answer);
}

void NodeCfgKinAxs::onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) {
  const std::string name = getKinAxsNameFromAddress(address);
  Unpacked axis;
  if (!unpackData(data, callback, axis.name, axis.meaningGiven, axis.meaning, axis.dirGiven, axis.dir)) return;
  // The address decides which axis is written. The name in the data may be left out but must match
  // if given, so a write cannot rename an axis.
  if (!axis.name.empty() && axis.name != name) {
    failPlain(callback, dl::DL_INVALID_VALUE, "Kinematic axis name from address and from flatbuffer are different");
    return;
  }
  cfg::IKinCfg* cfg = nullptr;
  const DlResult found = getObjectCfg(address, cfg);
  if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
    failPlain(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE), "Object not found");
    return;
  }
  // Two given values are set by one call, a single one by its own setter, and with neither the
  // write succeeds without a change. The last case covers string data, which gives only a name.
  if (axis.meaningGiven) {
    if (axis.meaning >= MEANING_COUNT) {
      failPlain(callback, dl::DL_INVALID_VALUE, "Invalid axis meaning");
      return;
    }
    if (axis.dirGiven) {
      // Tested before the call that sets both, so a wrong direction leaves the meaning unchanged
      // too.
      if (axis.dir == DIR_INVALID) {
        failPlain(callback, dl::DL_INVALID_VALUE, "Invalid axis direction");
        return;
      }
      if (!cfg->setKinAxsProperties(name, axis.meaning, axis.dir)) {
        failPlain(callback, dl::DL_INVALID_ADDRESS, "Could not set axis meaning and direction");
        return;
      }
    } else if (!cfg->setKinAxsMeaning(name, axis.meaning)) {
      failPlain(callback, dl::DL_INVALID_ADDRESS, "Could not set axis meaning");
      return;
    }
  } else if (axis.dirGiven) {
    if (axis.dir == DIR_INVALID) {
      failPlain(callback, dl::DL_INVALID_VALUE, "Invalid axis direction");
      return;
    }
    if (!cfg->setKinAxsDir(name, axis.dir)) {
      failPlain(callback, dl::DL_INVALID_ADDRESS, "Could not set axis direction");
      return;
    }
  }
  callback(dl::DL_OK, nullptr);
}

void NodeCfgKinAxs::onRead(const std::string& address, const Variant* request, const ResponseCallback& callback) {
  cfg::IKinCfg* cfg = nullptr;
  const DlResult found = getObjectCfg(address, cfg);
  if (static_cast<int32_t>(found) < 0 || cfg == nullptr) {
    failPlain(callback, static_cast<int32_t>(found) < 0 ? found : DlResult(dl::DL_INVALID_HANDLE), "Kinematic object not found.");
    return;
  }
  const std::string name = getKinAxsNameFromAddress(address);
  cfg::KinAxsMeaning meaning = 0;
  cfg::KinAxsDir dir = 0;
  if (!cfg->getKinAxsProperties(name, meaning, dir)) {
    fail(callback, dl::DL_INVALID_ADDRESS, "Invalid address: %s", address);
    return;
  }
  Variant answer;
  const DlResult result = createFB(answer, request, name, meaning, dir, callback);
  // createFB returns DL_FAILED once it has answered the callback itself, so that code gets no
  // second answer here; another negative result would.
  if (static_cast<int32_t>(result) >= 0) {
    callback(result, &answer);
  } else if (result != static_cast<uint32_t>(dl::DL_FAILED)) {
    ProviderHelper::sendDlErrorResponse(callback, result, MAIN_DIAG_KIN_CFG, DETAIL_DIAG_DEFAULT, "%s", "");
  }
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::createFB(Variant& answer, const Variant* request, const std::string& name,
                                                cfg::KinAxsMeaning meaning, cfg::KinAxsDir dir,
                                                const ResponseCallback& callback) {
  const Table* requested = nullptr;
  if (request != nullptr) {
    // The request is a table of the same type, used as a filter on the answer.
    requested = verifiedCfgTable<Table>(request);
    if (requested == nullptr) {
      failPlain(callback, dl::DL_TYPE_MISMATCH, "Invalid kinematics axis request data.");
      return dl::DL_FAILED;
    }
  }
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  // Without this the builder drops scalars equal to their schema default, and a reader could not
  // tell them from ones never written.
  builder.ForceDefaults(true);
  // Strings have to be complete before the table builder opens, since FlatBuffers does not allow
  // one object to be built inside another.
  const auto nameOffset = builder.CreateString(name);
  const auto meaningOffset = builder.CreateString(meaningText(meaning));
  const auto dirOffset = builder.CreateString(dirText(dir));
  motion::core::fbtypes::KinCfgAxsBuilder table(builder);
  // Only the presence of a field in the request counts, not its text. A request with just dir gets
  // dir and acsIndex, because the index is not filtered.
  if (requested == nullptr || requested->dir() != nullptr) table.add_dir(dirOffset);
  if (requested == nullptr || requested->meaning() != nullptr) table.add_meaning(meaningOffset);
  if (requested == nullptr || requested->name() != nullptr) table.add_name(nameOffset);
  table.add_acsIndex(static_cast<std::uint8_t>(meaning));
  builder.Finish(table.Finish());
  setFlatbuffersValue(answer, builder);
  return dl::DL_OK;
}

flatbuffers::Offset<NodeCfgKinAxs::AxsVector> NodeCfgKinAxs::buildFB(flatbuffers::FlatBufferBuilder& builder,
                                                                    cfg::IKinCfg* cfg) {
  // Makes one table per configured axis and leaves the builder unfinished, so that the vector can
  // go into a larger table. No table may be open on the builder when this is called.
  std::vector<flatbuffers::Offset<Table>> axes;
  for (const std::string& name : cfg->getKinAxsNames()) {
    const auto nameOffset = builder.CreateString(name);
    const auto meaning = cfg->getKinAxsMeaning(name);
    // An axis for which no meaning is found gets 16, so its text is MEANING_NOT_DEFINED and its
    // acsIndex 16.
    const cfg::KinAxsMeaning m = meaning != nullptr ? *meaning : MEANING_COUNT;
    const auto meaningOffset = builder.CreateString(meaningText(m));
    const auto dir = cfg->getKinAxsDir(name);
    const auto dirOffset = builder.CreateString(dirText(dir != nullptr ? *dir : DIR_INVALID));
    motion::core::fbtypes::KinCfgAxsBuilder table(builder);
    table.add_dir(dirOffset);
    table.add_meaning(meaningOffset);
    table.add_name(nameOffset);
    table.add_acsIndex(static_cast<std::uint8_t>(m));
    axes.push_back(table.Finish());
  }
  return builder.CreateVector(axes);
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::extractFB(const AxsVector* axes, cfg::IKinCfg* cfg,
                                                 const ResponseCallback& callback) {
  // The list is replaced, not merged. The old axes go first, so a null vector leaves the
  // kinematics with none and still gives DL_OK, and an entry refused midway leaves just the
  // entries before it.
  cfg->remAllKinAxs();
  for (flatbuffers::uoffset_t i = 0; axes != nullptr && i < axes->size(); ++i) {
    const Table* axis = axes->Get(i);
    if (axis->name() == nullptr) {
      failPlain(callback, dl::DL_TYPE_MISMATCH, "Axis name missing.");
      return dl::DL_FAILED;
    }
    cfg::KinAxsMeaning meaning = 0;
    // Same precedence as in unpackData. With neither index nor text given, the meaning stays 0.
    if (axis->acsIndex() != ACS_INDEX_NOT_GIVEN) {
      if (axis->acsIndex() >= MEANING_COUNT) {
        failAcs(callback);
        return dl::DL_FAILED;
      }
      meaning = axis->acsIndex();
    } else if (axis->meaning() != nullptr && axis->meaning()->size() > 0) {
      if (axis->dir() != nullptr && dirFromText(axis->dir()->str()) == DIR_INVALID) {
        failPlain(callback, dl::DL_INVALID_CONFIGURATION, "Axis meaning or direction missing.");
        return dl::DL_FAILED;
      }
      meaning = meaningFromText(axis->meaning()->str());
      if (meaning >= MEANING_COUNT) {
        failPlain(callback, dl::DL_INVALID_CONFIGURATION, "Axis meaning or direction missing.");
        return dl::DL_FAILED;
      }
    }
    // An absent direction means positive; one that is present has to be "+" or "-".
    cfg::KinAxsDir dir = DIR_POS;
    if (axis->dir() != nullptr) {
      dir = dirFromText(axis->dir()->str());
      if (dir == DIR_INVALID) {
        failPlain(callback, dl::DL_INVALID_CONFIGURATION, "Axis meaning or direction missing.");
        return dl::DL_FAILED;
      }
    }
    // A repeated or empty name is dropped; the first entry of a name stays.
    cfg->addKinAxs(axis->name()->str(), meaning, dir);
  }
  return dl::DL_OK;
}

void NodeCfgKinAxs::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string normalised = address;
  std::string kin;
  if (ProviderHelper::getKinName(address, kin) && kin != "*") {
    const std::string prefix = std::string(node_tree::MOTION) + node_tree::KIN + "/";
    const std::size_t at = normalised.find(prefix + kin);
    if (at != std::string::npos) normalised.replace(at + prefix.size(), kin.size(), "*");
  }
  const bool folder = normalised == node_tree::KIN_CFG_KINAXS;
  // The folder and the axes share m_metaDataInfo, so both values are set on each call and not
  // carried over from the last one.
  m_metaDataInfo.nodeClass = folder ? 4 : 5;
  m_metaDataInfo.flags = folder ? 4 : 11;
  // The folder and all its axes share one type.
  std::string typed = address;
  const std::size_t at = typed.find(node_tree::KINAXS);
  if (at != std::string::npos) {
    const std::size_t axis = at + std::strlen(node_tree::KINAXS);
    if (axis < typed.size() && typed[axis] == '/') {
      // Cuts only the slash and the axis name: ".../kin-axs/X" becomes ".../kin-axs", and
      // ".../kin-axs/X/dir" becomes ".../kin-axs/dir".
      const std::size_t end = typed.find('/', axis + 1);
      typed.erase(axis, end == std::string::npos ? std::string::npos : end - axis);
    }
  }
  std::string type;
  if (!createTypeString(typed, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, m_metaDataInfo, callback, "", true);
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::getMeaning(const cfg::IKinCfg& cfg, const std::string& address,
                                                  std::string& value) {
  // The static accessors take the axis from the address but the configuration from the caller, and
  // report by result alone, without a callback.
  const auto meaning = cfg.getKinAxsMeaning(getKinAxsNameFromAddress(address));
  if (meaning == nullptr) return dl::DL_INVALID_ADDRESS;
  value = meaningText(*meaning);
  return dl::DL_OK;
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::setMeaning(cfg::IKinCfg& cfg, const std::string& address,
                                                  const std::string& value) {
  // The text is checked first, so DL_INVALID_VALUE means a wrong text and DL_INVALID_ADDRESS that
  // the configuration refused the call.
  const cfg::KinAxsMeaning meaning = meaningFromText(value);
  if (meaning >= MEANING_COUNT) return dl::DL_INVALID_VALUE;
  return cfg.setKinAxsMeaning(getKinAxsNameFromAddress(address), meaning) ? dl::DL_OK : dl::DL_INVALID_ADDRESS;
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::getDir(const cfg::IKinCfg& cfg, const std::string& address,
                                              std::string& value) {
  const auto dir = cfg.getKinAxsDir(getKinAxsNameFromAddress(address));
  if (dir == nullptr) return dl::DL_INVALID_ADDRESS;
  value = dirText(*dir);
  return dl::DL_OK;
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::setDir(cfg::IKinCfg& cfg, const std::string& address,
                                              const std::string& value) {
  const cfg::KinAxsDir dir = dirFromText(value);
  if (dir == DIR_INVALID) return dl::DL_INVALID_VALUE;
  return cfg.setKinAxsDir(getKinAxsNameFromAddress(address), dir) ? dl::DL_OK : dl::DL_INVALID_ADDRESS;
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::getACSIndex(const cfg::IKinCfg& cfg, const std::string& address,
                                                   unsigned char& value) {
  const auto meaning = cfg.getKinAxsMeaning(getKinAxsNameFromAddress(address));
  if (meaning == nullptr) return dl::DL_INVALID_ADDRESS;
  value = static_cast<unsigned char>(*meaning & 0xFFu);
  return dl::DL_OK;
}

NodeCfgKinAxs::DlResult NodeCfgKinAxs::setACSIndex(cfg::IKinCfg& cfg, const std::string& address,
                                                   const unsigned char& value) {
  // Here 255 is refused like the other numbers from 16 up; it means "not given" only inside a
  // table.
  if (value >= MEANING_COUNT) return dl::DL_INVALID_VALUE;
  return cfg.setKinAxsMeaning(getKinAxsNameFromAddress(address), value) ? dl::DL_OK : dl::DL_INVALID_ADDRESS;
}

}  // namespace motion::core::provider_new
