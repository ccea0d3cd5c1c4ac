/*
 * Reads and writes all joint transformation sets of a kinematics in one table, together with two
 * fallback flags kept in the flat items of the kinematics. A read walks the stored set names and
 * lets the set node build each entry. A write replaces the whole store: it saves the old sets,
 * removes them, adds the new ones one by one and puts the old ones back if one is refused. The
 * flags are applied after the sets, so a refused set leaves them unchanged.
 */
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_allsets.h"

#include <utility>

#include "motion/core/i_obj.h"
#include "motion/core/motion_constants.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_jnttrafo_paramgrp.h"

namespace motion::core::provider_new {

using namespace jnt_trafo_cfg;

namespace dl = comm::datalayer;
namespace fbt = motion::core::fbtypes;
using Items = cfg::KinCfgFlatItemsEnum;

NodeCfgKinJntTrafoAllSets::NodeCfgKinJntTrafoAllSets(IProviderMgr* providerMgr)
    : NodeCfgKinJntTrafoBase(providerMgr), m_setNode(providerMgr) {
  m_metaDataInfo.bfbsPath = "kinCfgJntTrafoAllSets.bfbs";
  m_metaDataInfo.description = "configuration of all joint transformations";
  m_metaDataInfo.nodeClass = 3;
  m_metaDataInfo.flags = 7;
}

NodeBase::DlResult NodeCfgKinJntTrafoAllSets::buildFB(const std::string& address,
                                                      flatbuffers::FlatBufferBuilder& builder, cfg::IMcs* mcs,
                                                      const Table* request, const ResponseCallback& callback,
                                                      flatbuffers::Offset<Table>& out) {
  IObjFactory* factory = ExtDepMgr::getInstance()->getObjFactory();
  std::vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>> sets;
  // Each set is built from its copy, its group names and its parameter descriptions, which are
  // fetched anew for every name.
  for (const std::string& name : mcs->getJntTrafoSetNames()) {
    cfg::MCSSet set;
    std::vector<std::string> groups;
    Descriptions descriptions;
    // A set that vanished since the listing is answered by getAllGroups.
    mcs->getJntTrafoSet(name, set);
    if (!getAllGroups(factory, mcs, name, callback, groups) ||
        !getAllParameter(factory, mcs, name, callback, descriptions)) {
      return dl::DL_INVALID_HANDLE;
    }
    const fbt::KinCfgJntTrafoSet* requested = nullptr;
    if (request != nullptr && request->sets() != nullptr) {
      for (const auto* candidate : *request->sets()) {
        // A request entry has to match in both name and transformation type. An entry for the
        // right set but another transformation is passed over, and the set is then built without a
        // request.
        if (candidate->name() != nullptr && candidate->jnt_trafo() != nullptr && candidate->name()->str() == name &&
            candidate->jnt_trafo()->str() == set.jntTrafo) {
          requested = candidate;
          break;
        }
      }
    }
    flatbuffers::Offset<fbt::KinCfgJntTrafoSet> offset;
    // The set node may already have answered through this callback, which onRead takes from its
    // tracker. The message here names the set for the case that it has not.
    if (!m_setNode.createFB(address, builder, name, groups, descriptions, set, offset, requested, callback)) {
      answer(callback, dl::DL_SUBMODULE_FAILURE, "Error when reading parameters of set '%s'", name.c_str());
      return dl::DL_SUBMODULE_FAILURE;
    }
    sets.push_back(offset);
  }
  // Both flags read as true when the kinematics or its configuration cannot be reached. Otherwise
  // any stored value other than 0 counts as true.
  bool trafoFallback = true;
  bool axesFallback = true;
  IObjKin* kin = nullptr;
  if (static_cast<int32_t>(getKinObject(address, kin)) >= 0 && kin != nullptr && kin->getKinCfg() != nullptr) {
    const auto& items = kin->getKinCfg()->getFlatItems();
    trafoFallback = items.getItem<std::uint32_t>(Items::AUTO_TRAFO_SELECTION) != 0;
    axesFallback = items.getItem<std::uint32_t>(Items::AUTO_AXS_ACTUAL_VALUES) != 0;
  }
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbt::KinCfgJntTrafoSet>>> vector;
  // Without sets the field is left out, and extractFB reads a missing field as no sets. The vector
  // has to be complete before the table builder opens the table.
  if (!sets.empty()) vector = builder.CreateVector(sets);
  fbt::KinCfgJntTrafoAllSetsBuilder b(builder);
  if (!vector.IsNull()) b.add_sets(vector);
  b.add_useKinAxesFallback(axesFallback);
  b.add_useAxisTrafoFallback(trafoFallback);
  out = b.Finish();
  return dl::DL_OK;
}

NodeBase::DlResult NodeCfgKinJntTrafoAllSets::extractFB(const std::string& address, const Table* table,
                                                        cfg::IMcs* mcs, const ResponseCallback& callback) {
  const auto refuse = [&]() {
    answerState(callback, dl::DL_SUBMODULE_FAILURE, "Parameter can be changed only in state CONFIG");
    return DlResult(dl::DL_SUBMODULE_FAILURE);
  };
  if (table->sets() != nullptr) {
    // A refused set puts the previous sets back: a bad restore file must not
    // cost the stored sets.
    std::vector<std::pair<std::string, cfg::MCSSet>> previous;
    for (const std::string& name : mcs->getJntTrafoSetNames()) {
      cfg::MCSSet copy;
      if (!isMotionFailure(mcs->getJntTrafoSet(name, copy))) previous.emplace_back(name, std::move(copy));
    }
    // Clears the store first, since some of the new sets may already be in it when a later one is
    // refused.
    const auto restore = [&]() {
      mcs->remAllJntTrafoData();
      for (const auto& [name, copy] : previous) mcs->addJntTrafoSet(name, copy);
    };
    // A set's refusal is held back until the previous sets are back: the
    // caller may look at the store as soon as it has the answer.
    bool held = false;
    DlResult heldResult = dl::DL_OK;
    Variant heldValue;
    bool heldHasValue = false;
    // Keeps the first answer and drops later ones. The value is copied because the pointer need
    // not outlive the call, and heldHasValue preserves the difference between no value and an
    // empty one.
    const ResponseCallback hold = [&](DlResult result, const Variant* value) {
      if (held) return;
      held = true;
      heldResult = result;
      heldHasValue = value != nullptr;
      if (value != nullptr) heldValue = *value;
    };
    // Refused while the motion system runs; the first set's add then
    // refuses the write.
    mcs->remAllJntTrafoData();
    // An empty vector skips the loop and leaves the store without sets, as a missing one does.
    for (const auto* set : *table->sets()) {
      const std::string name = set->name() != nullptr ? set->name()->str() : std::string();
      // The set is added empty first, so that writeFBToCfg finds an entry under this name to fill.
      // A set without a name is added under the empty string.
      if (isMotionFailure(mcs->addJntTrafoSet(name, cfg::MCSSet{}))) {
        restore();
        return refuse();
      }
      const DlResult written = m_setNode.writeFBToCfg(address, mcs, name, hold, set);
      // The order matters: restore first, then deliver the held answer. If the third of three sets
      // is refused, the two already added are removed again and the previous sets return before
      // the client hears of it.
      if (written != dl::DL_OK) {
        restore();
        if (held) callback(heldResult, heldHasValue ? &heldValue : nullptr);
        return written;
      }
    }
    if (held) callback(heldResult, heldHasValue ? &heldValue : nullptr);
  } else {
    // A table without sets names none: the kinematics keeps none (the
    // store refuses while the motion system runs).
    mcs->remAllJntTrafoData();
  }
  IObjKin* kin = nullptr;
  const bool haveKin = static_cast<int32_t>(getKinObject(address, kin)) >= 0 && kin != nullptr && kin->getKinCfg() != nullptr;
  // Generated tables inherit privately from flatbuffers::Table, hence the cast to reach
  // CheckField. It tells a flag that was sent from one that is absent, for which the accessor
  // would return the schema default; an absent flag keeps its stored value.
  const auto* fields = reinterpret_cast<const flatbuffers::Table*>(table);
  if (haveKin && fields->CheckField(Table::VT_USEAXISTRAFOFALLBACK)) {
    // Stored as a 32-bit 1 or 0, the same type with which buildFB reads the item back.
    kin->getKinCfg()->getFlatItems().setItem(Items::AUTO_TRAFO_SELECTION,
                                             std::uint32_t{table->useAxisTrafoFallback() ? 1u : 0u});
  }
  if (haveKin && fields->CheckField(Table::VT_USEKINAXESFALLBACK)) {
    kin->getKinCfg()->getFlatItems().setItem(Items::AUTO_AXS_ACTUAL_VALUES,
                                             std::uint32_t{table->useKinAxesFallback() ? 1u : 0u});
  }
  return dl::DL_OK;
}

void NodeCfgKinJntTrafoAllSets::onRead(const std::string& address, const Variant* data,
                                       const ResponseCallback& callback) {
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  if (!fillPointers(callback, true)) return;
  const Table* request = nullptr;
  if (!optionalRequest(data, request)) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  AnswerTracker once(callback);
  flatbuffers::FlatBufferBuilder builder(CFG_FB_BUILDER_SIZE);
  // FlatBuffers normally omits fields that equal their schema default. extractFB skips absent
  // flags, so without this a table read here and written back later could fail to restore a flag.
  builder.ForceDefaults(true);
  flatbuffers::Offset<Table> table;
  // buildFB answers its own failures through the tracker, so there is nothing left to send here.
  if (buildFB(address, builder, mcs, request, once.callback(), table) != dl::DL_OK) return;
  builder.Finish(table);
  Variant value;
  setFlatbuffersValue(value, builder);
  callback(dl::DL_OK, &value);
}

void NodeCfgKinJntTrafoAllSets::onWrite(const std::string& address, const Variant* data,
                                        const ResponseCallback& callback) {
  const Table* table = verifiedTable<Table>(data);
  if (table == nullptr) {
    answer(callback, dl::DL_TYPE_MISMATCH, "Invalid data");
    return;
  }
  IObjFactory* factory = nullptr;
  cfg::IMcs* mcs = nullptr;
  if (!fillLocalPointers(address, callback, factory, mcs)) return;
  if (!fillPointers(callback, true)) return;
  AnswerTracker once(callback);
  // Only success is answered here; a refusal has gone out through the tracker's callback, after
  // the previous sets were restored.
  if (extractFB(address, table, mcs, once.callback()) == dl::DL_OK) callback(dl::DL_OK, nullptr);
}

void NodeCfgKinJntTrafoAllSets::onMetadata(const std::string& address, const ResponseCallback& callback) {
  std::string type;
  // The type string is derived from the address. When that fails nothing more is sent, as
  // createTypeString was given the callback for its own answer.
  if (!createTypeString(address, type, callback, true)) return;
  ProviderHelper::createMetaData3(address, type, comm::datalayer::TYPE_DL_STRING, m_metaDataInfo, callback, "", true,
                                  "");
}

}  // namespace motion::core::provider_new
