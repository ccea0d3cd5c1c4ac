/*
 * Declares a stateless set of static functions between ProbeCfgData and its FlatBuffers tables:
 * the build functions write into a builder owned by the caller, the extract functions lay a
 * received table over an existing record. For a write the order is to load the old record, copy
 * it, extract into the copy and then compare the two with compareProbeCfg.
 */
#pragma once
// The probe record to and from the probe configuration tables, and the
// rule which parts of a probe may change while it measures.

#include <memory>

#include "axsCfgProbeAll_generated.h"
#include "cfg/probe.h"
#include "motion/core/cmd/axs/axs_cmd_probe.h"

namespace motion::drivecmd::provider {

namespace fbt = motion::drivecmd::fbtypes;

struct ProbeFlatBufferHelper {
  // The build functions return false on failure and set out on success. The offset belongs to the
  // builder passed in and means nothing in another one.
  static bool buildProbeSignalFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeSignal& s,
                                 flatbuffers::Offset<fbt::AxsCfgProbeSignalData>& out);
  static bool buildProbeEdgeFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeEdge& e,
                               flatbuffers::Offset<fbt::AxsCfgProbeEdgeData>& out);
  static bool buildProbeMarkerFailureFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeMarkerFailure& m,
                                        flatbuffers::Offset<fbt::AxsCfgProbeMarkerFailureData>& out);
  static bool buildProbeExpectWindowFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeExpectWindow& w,
                                       flatbuffers::Offset<fbt::AxsCfgProbeExpectWindowData>& out);
  static bool buildProbeDeadTimeFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeDeadTime& d,
                                   flatbuffers::Offset<fbt::AxsCfgProbeDeadTimeData>& out);
  static bool buildProbeDeadTimeExFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeDeadTime& d,
                                     flatbuffers::Offset<fbt::AxsCfgProbeDeadTimeExData>& out);
  static bool buildSingleProbeFB(flatbuffers::FlatBufferBuilder& b, const probe::ProbeCfgData& cfg,
                                 flatbuffers::Offset<fbt::AxsCfgProbeData>& out);
  // Reads the records from the manager itself, whereas buildSingleProbeFB expects a record already
  // loaded.
  static bool buildProbeAllFB(flatbuffers::FlatBufferBuilder& b, const std::shared_ptr<probe::IProbeManager>& mgr,
                              flatbuffers::Offset<fbt::AxsCfgProbeAllData>& out);

  // A null table is accepted by the extract functions and changes nothing, so the result of an
  // accessor such as t->signal() can be passed on unchecked.
  static bool extractProbeSignalFB(const fbt::AxsCfgProbeSignalData* t, probe::ProbeSignal& s);
  static bool extractProbeEdgeFB(const fbt::AxsCfgProbeEdgeData* t, probe::ProbeEdge& e);
  static bool extractProbeMarkerFailureFB(const fbt::AxsCfgProbeMarkerFailureData* t, probe::ProbeMarkerFailure& m);
  static bool extractProbeExpectWindowFB(const fbt::AxsCfgProbeExpectWindowData* t, probe::ProbeExpectWindow& w);
  static bool extractProbeDeadTimeFB(const fbt::AxsCfgProbeDeadTimeData* t, probe::ProbeDeadTime& d);
  static bool extractProbeDeadTimeExFB(const fbt::AxsCfgProbeDeadTimeExData* t, probe::ProbeDeadTime& d);
  // Group tables may be missing, but interpType is a scalar of the probe table and is overwritten
  // whenever t is not null.
  static bool extractSingleProbeFB(const fbt::AxsCfgProbeData* t, probe::ProbeCfgData& cfg);

  // Returns true for a permitted change, not for equal records: with a status other than active,
  // two quite different records also give true.
  static bool compareProbeCfg(const probe::ProbeCfgData& next, const probe::ProbeCfgData& old,
                              const core::cmd::probe::ProbeStatus& status);
};

}  // namespace motion::drivecmd::provider
