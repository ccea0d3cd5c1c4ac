// The 95 job sections, all in this one translation unit so that their
// constructors run in this order at library load and give the IDs 0 to 94.

#include "motion/core/job/i_job_section.h"

namespace motion::core::job {

// SectionNameList
Section SectionNameList::g_objData("OBJ_DATA");
Section SectionNameList::g_cmdData("CMD_DATA");
Section SectionNameList::g_preWait("PRE_WAIT");
Section SectionNameList::g_modStartPos("MOD_START_POS");
Section SectionNameList::g_startposReady("START_POS_READY");
Section SectionNameList::g_initPrep("INIT_PREPARATION");
Section SectionNameList::g_modPrep("MOD_PREPARATION");
Section SectionNameList::g_commonPrepDataReady("COMMON_PREP_DATA_READY");
Section SectionNameList::g_initJointTrafo("INIT_AXIS_TRANSFORMATION");
Section SectionNameList::g_getCmdStartPos("GET_CMD_START_POS");
Section SectionNameList::g_calcTargetPos("CALC_TARGETPOS");
Section SectionNameList::g_getCmdTargetPos("GET_CMD_TARGET_POS");
Section SectionNameList::g_targetPosReady("TARGETPOS_READY");
Section SectionNameList::g_getAbsEndPos("GET_ABS_END_POS");
Section SectionNameList::g_checkGeo("CHECK_GEO");
Section SectionNameList::g_setAxisHints("SET_AXIS_HINTS");
Section SectionNameList::g_modifyEndPos("MODIFY_END_POS");
Section SectionNameList::g_setCmdEndPosPCS("SET_CMD_END_POS_PCS");
Section SectionNameList::g_setCmdEndPosACS("SET_CMD_END_POS_ACS");
Section SectionNameList::g_posPCSReady("POS_PCS_READY");
Section SectionNameList::g_prepMoveJump("PREP_MOVE_JUMP");
Section SectionNameList::g_prepPolyTrans("PREP_POLY_TRANS");
Section SectionNameList::g_prepGeometry("PREP_GEOMETRY");
Section SectionNameList::g_calcPosACS("CALC_POS_ACS");
Section SectionNameList::g_checkPosACS("CHECK_POS_ACS");
Section SectionNameList::g_posACSReady("POS_ACS_READY");
Section SectionNameList::g_geometryInput("GEOMETRY_INPUT");
Section SectionNameList::g_geometryPathPCS("GEOMETRY_PATH_PCS");
Section SectionNameList::g_geometryAddPCSGeo("GEOMETRY_ADD_PCS_GEO");
Section SectionNameList::g_geometryPCSReady("GEOMETRY_PCS_READY");
Section SectionNameList::g_geometryPCSTrafo("GEOMETRY_PCS_TRAFO");
Section SectionNameList::g_geometryPathWCS("GEOMETRY_PATH_WCS");
Section SectionNameList::g_geometryWCSReady("GEOMETRY_WCS_READY");
Section SectionNameList::g_geometryWCSTrafo("GEOMETRY_WCS_TRAFO");
Section SectionNameList::g_geometryToolOffset("GEOMETRY_TOOL_OFFSET");
Section SectionNameList::g_geometryPathTool0("GEOMETRY_PATH_TOOL_ZERO_POINT");
Section SectionNameList::g_geometryPathMCS("GEOMETRY_PATH_MCS");
Section SectionNameList::g_geometryMCSReady("GEOMETRY_MCS_READY");
Section SectionNameList::g_geometryACSTrafoAdd("GEOMETRY_ACS_TRAFO_ADD");
Section SectionNameList::g_geometryACSTrafoOri("GEOMETRY_ACS_TRAFO_ORI");
Section SectionNameList::g_geometryACSTrafo("GEOMETRY_ACS_TRAFO");
Section SectionNameList::g_geometryPathACS("GEOMETRY_PATH_ACS");
Section SectionNameList::g_geometryACSReady("GEOMETRY_ACS_READY");
Section SectionNameList::g_geometryOutput("GEOMETRY_OUTPUT");
Section SectionNameList::g_singularityDetect("SINGULARITY_DETECT");
Section SectionNameList::g_singularityModify("SINGULARITY_MODIFY");
Section SectionNameList::g_singularityHandle("SINGULARITY_HANDLE");
Section SectionNameList::g_safeZoneInit("SAFE_ZONE_INIT");
Section SectionNameList::g_safeZoneMod("SAFE_ZONE_MOD");
Section SectionNameList::g_safeZoneCheck("SAFE_ZONE_CHECK");
Section SectionNameList::g_dynamicsPreparationInit("DYNAMICS_PREPARATION_INIT");
Section SectionNameList::g_initCmdTransitionLim("INIT_CMD_TRANSITION_LIM");
Section SectionNameList::g_modCmdTransitionLim("MOD_CMD_TRANSITION_LIM");
Section SectionNameList::g_prepDynLimits("PREP_DYN_LIMITS");
Section SectionNameList::g_prepCmdTransition("PREP_CMD_TRANSITION");
Section SectionNameList::g_prepDynamics("PREP_DYNAMICS");
Section SectionNameList::g_prepAddDynamics("PREP_ADDITIONAL_DYNAMICS");
Section SectionNameList::g_prepLimitsBlending("PREP_LIMITS_BLENDING");
Section SectionNameList::g_prepBlending("PREP_BLENDING");
Section SectionNameList::g_preExecOpMode("PREEXEC_OPMODE");
Section SectionNameList::g_preExec("PREEXEC");
Section SectionNameList::g_execPreProcess("EXEC_PRE_PROCESS");
Section SectionNameList::g_execOverride("EXEC_OVERRIDE");
Section SectionNameList::g_execDynamics("EXEC_DYNAMICS");
Section SectionNameList::g_execGeometry("EXEC_GEOMETRY");
Section SectionNameList::g_execPostProcess("EXEC_POST_PROCESS");
Section SectionNameList::g_execBlending("EXEC_BLENDING");
Section SectionNameList::g_execAcsPosFinal("EXEC_ACS_POS_FINAL");
Section SectionNameList::g_execFinal("EXEC_FINAL");

// FwdTrafoSectionNameList
Section FwdTrafoSectionNameList::g_inputACS("FWD_TRAFO_INPUT");
Section FwdTrafoSectionNameList::g_ACStoMCS("FWD_TRAFO_ACS_TO_MCS");
Section FwdTrafoSectionNameList::g_ACStoMCSOri("FWD_TRAFO_ACS_TO_MCS_ORI");
Section FwdTrafoSectionNameList::g_ACStoMCSAdd("FWD_TRAFO_ACS_TO_MCS_ADD");
Section FwdTrafoSectionNameList::g_MCStoTCP("FWD_TRAFO_MCS_TO_TCP");
Section FwdTrafoSectionNameList::g_TCPtoPCS("FWD_TRAFO_TCP_TO_PCS");
Section FwdTrafoSectionNameList::g_moduloPCS("FWD_TRAFO_MODULO_PCS");
Section FwdTrafoSectionNameList::g_outputPCS("FWD_TRAFO_OUTPUT");

// BwdTrafoSectionNameList
Section BwdTrafoSectionNameList::g_inputPCS("BWD_TRAFO_INPUT");
Section BwdTrafoSectionNameList::g_PCStoTCP("BWD_TRAFO_PCS_TO_TCP");
Section BwdTrafoSectionNameList::g_TCPtoMCS("BWD_TRAFO_TCP_TO_MCS");
Section BwdTrafoSectionNameList::g_MCStoACSAdd("BWD_TRAFO_MCS_TO_ACS_ADD");
Section BwdTrafoSectionNameList::g_MCStoACSOri("BWD_TRAFO_MCS_TO_ACS_ORI");
Section BwdTrafoSectionNameList::g_MCStoACS("BWD_TRAFO_MCS_TO_ACS");
Section BwdTrafoSectionNameList::g_moduloACS("BWD_TRAFO_MODULO_ACS");
Section BwdTrafoSectionNameList::g_outputACS("BWD_TRAFO_OUTPUT");

// FwdTrafo2SectionNameList
Section FwdTrafo2SectionNameList::g_inputTCP("FWD_TRAFO2_INPUT");
Section FwdTrafo2SectionNameList::g_TCPtoMCSF("FWD_TRAFO2_TCP_TO_MCSF");
Section FwdTrafo2SectionNameList::g_MCSFtoWCS("FWD_TRAFO2_MCSF_TO_WCS");
Section FwdTrafo2SectionNameList::g_WCStoCCS("FWD_TRAFO2_WCS_TO_CCS");
Section FwdTrafo2SectionNameList::g_outputCCS("FWD_TRAFO2_OUTPUT");

// BwdTrafo2SectionNameList
Section BwdTrafo2SectionNameList::g_inputCCS("BWD_TRAFO2_INPUT");
Section BwdTrafo2SectionNameList::g_CCStoWCS("BWD_TRAFO2_CCS_TO_WCS");
Section BwdTrafo2SectionNameList::g_WCStoMCSF("BWD_TRAFO2_WCS_TO_MCSF");
Section BwdTrafo2SectionNameList::g_MCSFtoTCP("BWD_TRAFO2_MCSF_TO_TCP");
Section BwdTrafo2SectionNameList::g_outputTCP("BWD_TRAFO2_OUTPUT");

std::vector<std::string> SectionNameList::getSectionNameList() {
  return {
      g_objData.name,
      g_cmdData.name,
      g_preWait.name,
      g_modStartPos.name,
      g_startposReady.name,
      g_initPrep.name,
      g_modPrep.name,
      g_commonPrepDataReady.name,
      g_initJointTrafo.name,
      g_getCmdStartPos.name,
      g_calcTargetPos.name,
      g_getCmdTargetPos.name,
      g_targetPosReady.name,
      g_getAbsEndPos.name,
      g_checkGeo.name,
      g_setAxisHints.name,
      g_modifyEndPos.name,
      g_setCmdEndPosPCS.name,
      g_setCmdEndPosACS.name,
      g_posPCSReady.name,
      g_prepMoveJump.name,
      g_prepPolyTrans.name,
      g_prepGeometry.name,
      g_calcPosACS.name,
      g_checkPosACS.name,
      g_posACSReady.name,
      g_geometryInput.name,
      g_geometryPathPCS.name,
      g_geometryAddPCSGeo.name,
      g_geometryPCSReady.name,
      g_geometryPCSTrafo.name,
      g_geometryPathWCS.name,
      g_geometryWCSReady.name,
      g_geometryWCSTrafo.name,
      g_geometryToolOffset.name,
      g_geometryPathTool0.name,
      g_geometryPathMCS.name,
      g_geometryMCSReady.name,
      g_geometryACSTrafoAdd.name,
      g_geometryACSTrafoOri.name,
      g_geometryACSTrafo.name,
      g_geometryPathACS.name,
      g_geometryACSReady.name,
      g_geometryOutput.name,
      g_singularityDetect.name,
      g_singularityModify.name,
      g_singularityHandle.name,
      g_safeZoneInit.name,
      g_safeZoneMod.name,
      g_safeZoneCheck.name,
      g_dynamicsPreparationInit.name,
      g_initCmdTransitionLim.name,
      g_modCmdTransitionLim.name,
      g_prepDynLimits.name,
      g_prepCmdTransition.name,
      g_prepDynamics.name,
      g_prepAddDynamics.name,
      g_prepLimitsBlending.name,
      g_prepBlending.name,
      g_preExecOpMode.name,
      g_preExec.name,
      g_execPreProcess.name,
      g_execOverride.name,
      g_execDynamics.name,
      g_execGeometry.name,
      g_execPostProcess.name,
      g_execBlending.name,
      g_execAcsPosFinal.name,
      g_execFinal.name,
  };
}

std::vector<std::string> FwdTrafoSectionNameList::getSectionNameList() {
  return {
      g_inputACS.name,
      g_ACStoMCS.name,
      g_ACStoMCSOri.name,
      g_ACStoMCSAdd.name,
      g_MCStoTCP.name,
      g_TCPtoPCS.name,
      g_moduloPCS.name,
      g_outputPCS.name,
  };
}

std::vector<std::string> BwdTrafoSectionNameList::getSectionNameList() {
  return {
      g_inputPCS.name,
      g_PCStoTCP.name,
      g_TCPtoMCS.name,
      g_MCStoACSAdd.name,
      g_MCStoACSOri.name,
      g_MCStoACS.name,
      g_moduloACS.name,
      g_outputACS.name,
  };
}

std::vector<std::string> FwdTrafo2SectionNameList::getSectionNameList() {
  return {
      g_inputTCP.name,
      g_TCPtoMCSF.name,
      g_MCSFtoWCS.name,
      g_WCStoCCS.name,
      g_outputCCS.name,
  };
}

std::vector<std::string> BwdTrafo2SectionNameList::getSectionNameList() {
  return {
      g_inputCCS.name,
      g_CCStoWCS.name,
      g_WCStoMCSF.name,
      g_MCSFtoTCP.name,
      g_outputTCP.name,
  };
}

}  // namespace motion::core::job
