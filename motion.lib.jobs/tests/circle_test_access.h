#pragma once
// A 2D circle driven the way a command drives it: on the command's job
// data, its CHECK_GEO job first and its SAFE_ZONE_MOD job on request. What
// the jobs report on the kinematics comes back as a CircleDiag record.

#include <array>
#include <cstdint>
#include <vector>

#include "circle_fixture.h"
#include "motion/core/job/section_manager.h"

namespace circle_test {

class Circle2dJobs {
 public:
  Circle2dJobs(JobObjGeo2dCircularPos& circle, std::uint32_t cmdType,
               std::array<std::uint8_t, 3> plane = {0, 1, 2})
      : m_circle(circle), m_cmd(cmdType) {
    m_cmd.planeDouble.idx = plane;
  }

  // Registers the circle on the command's data and runs its CHECK_GEO job.
  JobResult check(const cmd::CmdCircleData& data, CircleDiag& diag) {
    m_cmd.circle.set(data);
    if (m_cmd.publish(true) != 0u || m_circle.registerOutputs(&m_cmd.handler) != 0u ||
        m_circle.registerInputs(&m_cmd.handler) != 0u ||
        m_circle.addJobsToJoblist(&m_prep, JOBLIST_PREPARATION) != 0u) {
      return 0xFFFFFFFFu;
    }
    unsigned int seq = 0;
    if (SectionManager::getMgr()->getSeqNr(SectionNameList::g_checkGeo.id, seq) != 0u) {
      return 0xFFFFFFFFu;
    }
    const JobResult r = m_prep.runJobsBySecSeq(seq);
    take(diag);
    return r;
  }

  // Runs the SAFE_ZONE_MOD job on the given check lines (positions only).
  JobResult chords(std::vector<ChordLine>& lines, CircleDiag& diag) {
    auto& stored = m_cmd.lines.getRef().lines;
    stored.clear();
    stored.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      stored[i].start.pos = lines[i].start;
      stored[i].end.pos = lines[i].end;
    }
    const JobResult r = m_prep.runAllJobs();
    lines.clear();
    for (const auto& l : stored) {
      lines.push_back({l.start.pos, l.end.pos});
    }
    take(diag);
    return r;
  }

 private:
  void take(CircleDiag& diag) {
    diag.mainCode = m_cmd.kin.diag.getMainDiagCode();
    diag.detailCode = m_cmd.kin.diag.getDetailedDiagCode();
    diag.text = m_cmd.kin.diag.getDescription();
    diag.set = diag.detailCode != 0u;
  }

  JobObjGeo2dCircularPos& m_circle;
  CircleCommand m_cmd;
  JobList m_prep;
};

}  // namespace circle_test
