/*
 * Converts the probe record to FlatBuffers tables and back, and decides whether a changed record
 * is acceptable for the current probe status. On the way out the six group builders feed
 * buildSingleProbeFB, which buildProbeAllFB runs for both probes of a manager. On the way in
 * extractSingleProbeFB hands the sub-tables to the group extractors, which leave their part of the
 * record alone when a table is absent. A caller can therefore load the present configuration, lay
 * a partial table over it and pass both records to compareProbeCfg. No state is kept between
 * calls.
 */
#include "provider/nodes/cfg/probe/probe_fbs_helper.h"

#include "motion/drivecmd/debug_trace.h"

namespace motion::drivecmd::provider {

using namespace probe;

// The offset in out is valid just for the builder b, which the caller owns and has to finish.
bool ProbeFlatBufferHelper::buildProbeSignalFB(flatbuffers::FlatBufferBuilder& b, const ProbeSignal& s,
                                               flatbuffers::Offset<fbt::AxsCfgProbeSignalData>& out) {
  // Strings have to be written before the table builder is opened: FlatBuffers does not allow
  // another object to be started inside an open table and asserts on it.
  const auto source = b.CreateString(s.source);
  const auto sourceInfo = b.CreateString(s.sourceInfo);
  const auto selectInfo = b.CreateString(s.selectInfo);
  fbt::AxsCfgProbeSignalDataBuilder t(b);
  // The enums are carried over by number through int8_t, so the record's enum and the schema's
  // enum must keep the same numbering. Renumbering one of them would change the meaning silently.
  t.add_select(static_cast<fbt::ProbeSignalSelectType>(static_cast<std::int8_t>(s.select)));
  t.add_shotType(static_cast<fbt::ProbeShotType>(static_cast<std::int8_t>(s.shotType)));
  t.add_source(source);
  t.add_sourceInfo(sourceInfo);
  t.add_selectInfo(selectInfo);
  out = t.Finish();
  return true;
}

bool ProbeFlatBufferHelper::buildProbeEdgeFB(flatbuffers::FlatBufferBuilder& b, const ProbeEdge& e,
                                             flatbuffers::Offset<fbt::AxsCfgProbeEdgeData>& out) {
  fbt::AxsCfgProbeEdgeDataBuilder t(b);
  // FlatBuffers leaves out a scalar that equals its schema default and returns that default on
  // reading. Changing a default in the schema thus changes what existing buffers say.
  t.add_posEdge(e.posEdge);
  t.add_negEdge(e.negEdge);
  t.add_diffType(static_cast<fbt::ProbeDiffType>(static_cast<std::int8_t>(e.diffType)));
  out = t.Finish();
  return true;
}

bool ProbeFlatBufferHelper::buildProbeMarkerFailureFB(flatbuffers::FlatBufferBuilder& b, const ProbeMarkerFailure& m,
                                                      flatbuffers::Offset<fbt::AxsCfgProbeMarkerFailureData>& out) {
  fbt::AxsCfgProbeMarkerFailureDataBuilder t(b);
  t.add_enable(m.enable);
  t.add_maxNum(m.maxNum);
  out = t.Finish();
  return true;
}

bool ProbeFlatBufferHelper::buildProbeExpectWindowFB(flatbuffers::FlatBufferBuilder& b, const ProbeExpectWindow& w,
                                                     flatbuffers::Offset<fbt::AxsCfgProbeExpectWindowData>& out) {
  fbt::AxsCfgProbeExpectWindowDataBuilder t(b);
  t.add_enable(w.enable);
  t.add_start(w.start);
  t.add_end(w.end);
  out = t.Finish();
  return true;
}

bool ProbeFlatBufferHelper::buildProbeDeadTimeFB(flatbuffers::FlatBufferBuilder& b, const ProbeDeadTime& d,
                                                 flatbuffers::Offset<fbt::AxsCfgProbeDeadTimeData>& out) {
  fbt::AxsCfgProbeDeadTimeDataBuilder t(b);
  t.add_pos(d.pos);
  t.add_neg(d.neg);
  out = t.Finish();
  return true;
}

// Takes the same struct as buildProbeDeadTimeFB but writes the Ex table, so the caller picks the
// matching record field: deadTimeEx here, deadTime there.
bool ProbeFlatBufferHelper::buildProbeDeadTimeExFB(flatbuffers::FlatBufferBuilder& b, const ProbeDeadTime& d,
                                                   flatbuffers::Offset<fbt::AxsCfgProbeDeadTimeExData>& out) {
  fbt::AxsCfgProbeDeadTimeExDataBuilder t(b);
  t.add_pos(d.pos);
  t.add_neg(d.neg);
  out = t.Finish();
  return true;
}

// Writes the six sub-tables first and collects their offsets, then opens the parent. On failure
// out stays untouched, but what was already written remains in b, so the caller should drop the
// builder's content.
bool ProbeFlatBufferHelper::buildSingleProbeFB(flatbuffers::FlatBufferBuilder& b, const ProbeCfgData& cfg,
                                               flatbuffers::Offset<fbt::AxsCfgProbeData>& out) {
  flatbuffers::Offset<fbt::AxsCfgProbeSignalData> signal;
  flatbuffers::Offset<fbt::AxsCfgProbeEdgeData> edge;
  flatbuffers::Offset<fbt::AxsCfgProbeMarkerFailureData> marker;
  flatbuffers::Offset<fbt::AxsCfgProbeExpectWindowData> window;
  flatbuffers::Offset<fbt::AxsCfgProbeDeadTimeData> dead;
  flatbuffers::Offset<fbt::AxsCfgProbeDeadTimeExData> deadEx;
  if (!buildProbeSignalFB(b, cfg.signal, signal)) {
    DRVCMD_TRACE_ERR("%s", "Build probe signal flat buffer failed.");
    return false;
  }
  if (!buildProbeEdgeFB(b, cfg.edge, edge)) {
    DRVCMD_TRACE_ERR("%s", "Build probe edge flat buffer failed.");
    return false;
  }
  if (!buildProbeMarkerFailureFB(b, cfg.markerFailure, marker)) {
    DRVCMD_TRACE_ERR("%s", "Build probe marker failure flat buffer failed.");
    return false;
  }
  if (!buildProbeExpectWindowFB(b, cfg.exptWindow, window)) {
    DRVCMD_TRACE_ERR("%s", "Build probe expect window flat buffer failed.");
    return false;
  }
  if (!buildProbeDeadTimeFB(b, cfg.deadTime, dead)) {
    DRVCMD_TRACE_ERR("%s", "Build probe dead time flat buffer failed.");
    return false;
  }
  if (!buildProbeDeadTimeExFB(b, cfg.deadTimeEx, deadEx)) {
    DRVCMD_TRACE_ERR("%s", "Build probe dead time ex flat buffer failed.");
    return false;
  }
  // Opened after the last sub-table is complete, for the same nesting reason as with the strings
  // of the signal group.
  fbt::AxsCfgProbeDataBuilder t(b);
  t.add_signal(signal);
  t.add_edge(edge);
  t.add_markerFailure(marker);
  t.add_exptWindow(window);
  t.add_deadTime(dead);
  // A scalar of the probe table itself, hence stored in place without an offset of its own.
  t.add_interpType(static_cast<fbt::ProbeInterpType>(static_cast<std::int8_t>(cfg.interpType)));
  t.add_deadTimeEx(deadEx);
  out = t.Finish();
  return true;
}

// Needs both probes: if either is missing or cannot be read, the result is false and out is not
// set.
bool ProbeFlatBufferHelper::buildProbeAllFB(flatbuffers::FlatBufferBuilder& b,
                                            const std::shared_ptr<IProbeManager>& mgr,
                                            flatbuffers::Offset<fbt::AxsCfgProbeAllData>& out) {
  // A null manager is treated like a missing first probe. Past the check on p1 the manager is
  // known to be non-null, so the second lookup can use it directly.
  std::shared_ptr<IProbe> p1 = mgr ? mgr->findProbe(PROBE_NAME_1) : nullptr;
  if (!p1) {
    DRVCMD_TRACE_ERR("Can't find %s.", PROBE_NAME_1);
    return false;
  }
  std::shared_ptr<IProbe> p2 = mgr->findProbe(PROBE_NAME_2);
  if (!p2) {
    DRVCMD_TRACE_ERR("Can't find %s.", PROBE_NAME_2);
    return false;
  }
  flatbuffers::Offset<fbt::AxsCfgProbeData> o1, o2;
  // One record serves both probes in turn. The first probe's values are already copied into the
  // builder when the second getProbeConfig call reuses it.
  ProbeCfgData cfg;
  // The short circuit matters: a record that getProbeConfig did not deliver is not built into a
  // table.
  if (p1->getProbeConfig(cfg) != PROBE_OK || !buildSingleProbeFB(b, cfg, o1)) {
    DRVCMD_TRACE_ERR("Create %s failed.", PROBE_NAME_1);
    return false;
  }
  if (p2->getProbeConfig(cfg) != PROBE_OK || !buildSingleProbeFB(b, cfg, o2)) {
    DRVCMD_TRACE_ERR("Create %s failed.", PROBE_NAME_2);
    return false;
  }
  // The position decides which probe is which in the table, so o1 and o2 must not be swapped.
  out = fbt::CreateAxsCfgProbeAllData(b, o1, o2);
  return true;
}

bool ProbeFlatBufferHelper::extractProbeSignalFB(const fbt::AxsCfgProbeSignalData* t, ProbeSignal& s) {
  // An absent table counts as success and leaves the record as it was. That is what makes partial
  // writes possible.
  if (t == nullptr) return true;
  s.select = static_cast<SignalSelect>(static_cast<std::int8_t>(t->select()));
  s.shotType = static_cast<ProbeShotType>(static_cast<std::int8_t>(t->shotType()));
  // A missing string inside a present table is different from a missing table: it clears the field
  // to empty instead of keeping the old text.
  s.source = t->source() != nullptr ? t->source()->str() : std::string();
  s.sourceInfo = t->sourceInfo() != nullptr ? t->sourceInfo()->str() : std::string();
  s.selectInfo = t->selectInfo() != nullptr ? t->selectInfo()->str() : std::string();
  return true;
}

bool ProbeFlatBufferHelper::extractProbeEdgeFB(const fbt::AxsCfgProbeEdgeData* t, ProbeEdge& e) {
  if (t == nullptr) return true;
  // Scalars have no absent state here. A sender who sets just posEdge still overwrites negEdge and
  // diffType with the schema defaults.
  e.posEdge = t->posEdge();
  e.negEdge = t->negEdge();
  e.diffType = static_cast<DiffType>(static_cast<std::int8_t>(t->diffType()));
  return true;
}

bool ProbeFlatBufferHelper::extractProbeMarkerFailureFB(const fbt::AxsCfgProbeMarkerFailureData* t,
                                                        ProbeMarkerFailure& m) {
  if (t == nullptr) return true;
  m.enable = t->enable();
  m.maxNum = t->maxNum();
  return true;
}

bool ProbeFlatBufferHelper::extractProbeExpectWindowFB(const fbt::AxsCfgProbeExpectWindowData* t,
                                                       ProbeExpectWindow& w) {
  if (t == nullptr) return true;
  // Filled by position, so the struct must keep the order enable, start, end.
  w = {t->enable(), t->start(), t->end()};
  return true;
}

bool ProbeFlatBufferHelper::extractProbeDeadTimeFB(const fbt::AxsCfgProbeDeadTimeData* t, ProbeDeadTime& d) {
  if (t == nullptr) return true;
  d = {t->pos(), t->neg()};
  return true;
}

bool ProbeFlatBufferHelper::extractProbeDeadTimeExFB(const fbt::AxsCfgProbeDeadTimeExData* t, ProbeDeadTime& d) {
  if (t == nullptr) return true;
  d = {t->pos(), t->neg()};
  return true;
}

// Lays the table over cfg, so cfg should hold the present configuration beforehand. With a table
// that contains just edge, the signal, marker failure, window and dead time parts keep their
// values.
bool ProbeFlatBufferHelper::extractSingleProbeFB(const fbt::AxsCfgProbeData* t, ProbeCfgData& cfg) {
  if (t == nullptr) return true;
  // The results can be ignored, because each group extractor returns true, with or without a
  // table.
  extractProbeSignalFB(t->signal(), cfg.signal);
  extractProbeEdgeFB(t->edge(), cfg.edge);
  extractProbeMarkerFailureFB(t->markerFailure(), cfg.markerFailure);
  extractProbeExpectWindowFB(t->exptWindow(), cfg.exptWindow);
  extractProbeDeadTimeFB(t->deadTime(), cfg.deadTime);
  // Set even when the sender left it out, in which case the schema default arrives.
  cfg.interpType = static_cast<ProbeInterpType>(static_cast<std::int8_t>(t->interpType()));
  extractProbeDeadTimeExFB(t->deadTimeEx(), cfg.deadTimeEx);
  return true;
}

// True means the new record may be taken over. The order of n and o does not affect the result.
bool ProbeFlatBufferHelper::compareProbeCfg(const ProbeCfgData& n, const ProbeCfgData& o,
                                            const core::cmd::probe::ProbeStatus& status) {
  // Unless the probe is active, any difference is accepted.
  if (status != core::cmd::probe::active) return true;
  // Window and both dead times are left out on purpose of the rule: while active, start going from
  // 10 to 20 gives true, but maxNum going from 3 to 5 gives false. A field added to ProbeCfgData
  // can change during a measurement unless it is compared here too.
  return n.signal.select == o.signal.select && n.signal.shotType == o.signal.shotType &&
         n.signal.source == o.signal.source && n.signal.sourceInfo == o.signal.sourceInfo &&
         n.signal.selectInfo == o.signal.selectInfo && n.edge.posEdge == o.edge.posEdge &&
         n.edge.negEdge == o.edge.negEdge && n.edge.diffType == o.edge.diffType &&
         n.markerFailure.enable == o.markerFailure.enable && n.markerFailure.maxNum == o.markerFailure.maxNum &&
         n.interpType == o.interpType;
}

}  // namespace motion::drivecmd::provider
