#pragma once
// Job sections: every job function of a list belongs to one; their global
// order decides when a job runs and which publisher of a datum a reader
// sees. The section objects are static members of the five name-list
// classes, constructed at library load in a fixed order (IDs 0 to 94).

#include <cstdint>
#include <string>
#include <vector>

namespace motion::core::job {

inline constexpr std::uint32_t SECTION_ID_NONE = 0xFFFFFFFFu;

class IJobSection {
 public:
  virtual ~IJobSection() = default;
  std::uint32_t id = SECTION_ID_NONE;
  const char* name = nullptr;
};

class Section : public IJobSection {
 public:
  // Registers the section with the section manager.
  explicit Section(const char* sectionName);
  ~Section() override = default;
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
};

// Standard sections, IDs 0 to 68.
class SectionNameList {
 public:
  static std::vector<std::string> getSectionNameList();

  static Section g_objData;
  static Section g_cmdData;
  static Section g_preWait;
  static Section g_modStartPos;
  static Section g_startposReady;
  static Section g_initPrep;
  static Section g_modPrep;
  static Section g_commonPrepDataReady;
  static Section g_initJointTrafo;
  static Section g_getCmdStartPos;
  static Section g_calcTargetPos;
  static Section g_getCmdTargetPos;
  static Section g_targetPosReady;
  static Section g_getAbsEndPos;
  static Section g_checkGeo;
  static Section g_setAxisHints;
  static Section g_modifyEndPos;
  static Section g_setCmdEndPosPCS;
  static Section g_setCmdEndPosACS;
  static Section g_posPCSReady;
  static Section g_prepMoveJump;
  static Section g_prepPolyTrans;
  static Section g_prepGeometry;
  static Section g_calcPosACS;
  static Section g_checkPosACS;
  static Section g_posACSReady;
  static Section g_geometryInput;
  static Section g_geometryPathPCS;
  static Section g_geometryAddPCSGeo;
  static Section g_geometryPCSReady;
  static Section g_geometryPCSTrafo;
  static Section g_geometryPathWCS;
  static Section g_geometryWCSReady;
  static Section g_geometryWCSTrafo;
  static Section g_geometryToolOffset;
  static Section g_geometryPathTool0;
  static Section g_geometryPathMCS;
  static Section g_geometryMCSReady;
  static Section g_geometryACSTrafoAdd;
  static Section g_geometryACSTrafoOri;
  static Section g_geometryACSTrafo;
  static Section g_geometryPathACS;
  static Section g_geometryACSReady;
  static Section g_geometryOutput;
  static Section g_singularityDetect;
  static Section g_singularityModify;
  static Section g_singularityHandle;
  static Section g_safeZoneInit;
  static Section g_safeZoneMod;
  static Section g_safeZoneCheck;
  static Section g_dynamicsPreparationInit;
  static Section g_initCmdTransitionLim;
  static Section g_modCmdTransitionLim;
  static Section g_prepDynLimits;
  static Section g_prepCmdTransition;
  static Section g_prepDynamics;
  static Section g_prepAddDynamics;
  static Section g_prepLimitsBlending;
  static Section g_prepBlending;
  static Section g_preExecOpMode;
  static Section g_preExec;
  static Section g_execPreProcess;
  static Section g_execOverride;
  static Section g_execDynamics;
  static Section g_execGeometry;
  static Section g_execPostProcess;
  static Section g_execBlending;
  static Section g_execAcsPosFinal;
  static Section g_execFinal;
};

// Forward transformation chain (axis values towards program coordinates), IDs 69 to 76.
class FwdTrafoSectionNameList {
 public:
  static std::vector<std::string> getSectionNameList();
  static Section g_inputACS;
  static Section g_ACStoMCS;
  static Section g_ACStoMCSOri;
  static Section g_ACStoMCSAdd;
  static Section g_MCStoTCP;
  static Section g_TCPtoPCS;
  static Section g_moduloPCS;
  static Section g_outputPCS;
};

// Backward transformation chain, IDs 77 to 84.
class BwdTrafoSectionNameList {
 public:
  static std::vector<std::string> getSectionNameList();
  static Section g_inputPCS;
  static Section g_PCStoTCP;
  static Section g_TCPtoMCS;
  static Section g_MCStoACSAdd;
  static Section g_MCStoACSOri;
  static Section g_MCStoACS;
  static Section g_moduloACS;
  static Section g_outputACS;
};

// Second forward chain, IDs 85 to 89.
class FwdTrafo2SectionNameList {
 public:
  static std::vector<std::string> getSectionNameList();
  static Section g_inputTCP;
  static Section g_TCPtoMCSF;
  static Section g_MCSFtoWCS;
  static Section g_WCStoCCS;
  static Section g_outputCCS;
};

// Second backward chain, IDs 90 to 94.
class BwdTrafo2SectionNameList {
 public:
  static std::vector<std::string> getSectionNameList();
  static Section g_inputCCS;
  static Section g_CCStoWCS;
  static Section g_WCStoMCSF;
  static Section g_MCSFtoTCP;
  static Section g_outputTCP;
};

}  // namespace motion::core::job
