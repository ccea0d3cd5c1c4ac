#pragma once
// Data-layer addresses of the synchronised-motion branch of the motion node
// tree: segments, configuration addresses, step-type descriptions and axis
// state.

#include "motion/core/motion_constants.h"

namespace motion::sync::provider {

namespace base_nodes = ::motion::core::provider_new::node_tree;

namespace uri_parts {
inline constexpr const char* WILDCARD = "/*";
inline constexpr const char* PIPELINE = "/calculation-pipeline";
inline constexpr const char* CALC_STEP = "/calculation-steps";
inline constexpr const char* POINT_TABLE = "/point-table";
inline constexpr const char* TABLES = "/tables";
inline constexpr const char* CAM_IN = "/cam-in";
inline constexpr const char* ACTIVE_POINT_TABLE = "/active-point-table";
inline constexpr const char* WAIT_FOR_SWITCH_GAIN = "/wait-for-switch-gain";
inline constexpr const char* FLEX_PROFILE = "/flexprofile";
inline constexpr const char* VALIDATE = "/validate";
inline constexpr const char* PROFILES = "/profiles";
inline constexpr const char* EVENT_CONDITION = "/event-condition";
inline constexpr const char* CONTROL = "/control";
inline constexpr const char* EXECUTION_INFO = "/execution-info";
inline constexpr const char* ACTIVE_PROFILE = "/active-profile";
inline constexpr const char* ACTIVE_SEGMENT = "/active-segment";
inline constexpr const char* WAIT_FOR_SWITCH = "/wait-for-switch";
inline constexpr const char* SINGLE_EXECUTION_DONE = "/single-execution-done";
inline constexpr const char* SYNC_MOTION = "/sync-motion";
inline constexpr const char* DYN_SYNCHRONISATION = "/dyn-synchronisation";
inline constexpr const char* SYNC_WIN_MODULO = "/sync-window-modulo";
inline constexpr const char* SYNC_WIN_MODULO_EXT = "/sync-window-modulo-extended";
inline constexpr const char* SYNC_POS_WIN_MODULO = "/sync-pos-window-modulo";
inline constexpr const char* METHOD = "/method";
inline constexpr const char* ERROR_REACTION = "/error-reaction";
inline constexpr const char* SLAVE_LIMITS_EXCEEDED = "/slave-limits-exceeded";
inline constexpr const char* DIAGNOSIS = "/diagnosis";
inline constexpr const char* STEPS = "/steps";
inline constexpr const char* TYPE = "/type";
inline constexpr const char* INPUTS = "/inputs";
inline constexpr const char* OUTPUTS = "/outputs";
inline constexpr const char* PARAMETER = "/parameter";
inline constexpr const char* DESCRIPTION = "/description";
inline constexpr const char* DOC_REF = "/docu-ref";
inline constexpr const char* MANDATORY = "/mandatory";
inline constexpr const char* MUTEX_PARAMETER = "/mutex-parameter";
inline constexpr const char* UNIT = "/unit";
inline constexpr const char* CAM_TABLE_ACCESS_ANGLE = "/cam-table-access-angle";
inline constexpr const char* EFF_MASTER_VEL = "/effective-master-velocity";
inline constexpr const char* STATE = "/state";
inline constexpr const char* VALIDATION = "/validation";
inline constexpr const char* BUILT_IN = "/is-built-in";
inline constexpr const char* RUN_PIPELINE = "/runCalculationPipeline";
}  // namespace uri_parts

namespace cfg {
inline constexpr const char* AXS_CFG_BASE = base_nodes::AXS_CFG_FUNCTIONS_COUPLING;
inline constexpr const char* SYS_CFG_BASE = base_nodes::CFG_FUNCTIONS;
inline constexpr const char* SYS_CFG_SYNC_MOTION = "motion/cfg/functions/sync-motion";
inline constexpr const char* POINT_TABLE_CFG_MAIN = "motion/cfg/functions/sync-motion/point-table";
inline constexpr const char* ALL_CAM_TABLES = "motion/cfg/functions/sync-motion/point-table/tables";
inline constexpr const char* SINGLE_CAM_TABLE = "motion/cfg/functions/sync-motion/point-table/tables/*";
inline constexpr const char* SYNC_MOTION = "motion/axs/*/cfg/functions/coupling/sync-motion";
inline constexpr const char* DYN_SYNCHRONISATION = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation";
inline constexpr const char* DYN_SYNCHRONISATION_LIM = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim";
inline constexpr const char* DYN_SYNCHRONISATION_LIM_VELPOS = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/vel-pos";
inline constexpr const char* DYN_SYNCHRONISATION_LIM_VELNEG = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/vel-neg";
inline constexpr const char* DYN_SYNCHRONISATION_LIM_ACC = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/acc";
inline constexpr const char* DYN_SYNCHRONISATION_LIM_DEC = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/dec";
inline constexpr const char* DYN_SYNCHRONISATION_LIM_JRKACC = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/jrk-acc";
inline constexpr const char* DYN_SYNCHRONISATION_LIM_JRKDEC = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/jrk-dec";
inline constexpr const char* DYN_SYNCHRONISATION_SYNC_WIN_MODULO_VALUE = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/sync-window-modulo";
inline constexpr const char* DYN_SYNCHRONISATION_SYNC_WIN_MODULO_EXT = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/sync-window-modulo-extended";
inline constexpr const char* DYN_SYNCHRONISATION_SYNC_WIN_MODULO_EXT_VALUE = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/sync-window-modulo-extended/sync-pos-window-modulo";
inline constexpr const char* DYN_SYNCHRONISATION_METHOD = "motion/axs/*/cfg/functions/coupling/sync-motion/dyn-synchronisation/method";
inline constexpr const char* AXS_FLEX_PROFILE = "motion/axs/*/cfg/functions/coupling/sync-motion/flexprofile";
inline constexpr const char* AXS_FLEX_PROFILE_OBJ = "motion/axs/*/cfg/functions/coupling/sync-motion/flexprofile";
inline constexpr const char* AXS_FLEX_PROFILE_VALIDATE = "motion/axs/*/cfg/functions/coupling/sync-motion/flexprofile/validate";
inline constexpr const char* AXS_FLEX_PROFILE_ALL_PROFILES = "motion/axs/*/cfg/functions/coupling/sync-motion/flexprofile/profiles";
inline constexpr const char* AXS_SINGLE_FLEX_PROFILE = "motion/axs/*/cfg/functions/coupling/sync-motion/flexprofile/profiles/*";
inline constexpr const char* AXS_CAM_IN = "motion/axs/*/cfg/functions/coupling/sync-motion/cam-in";
inline constexpr const char* AXS_CAM_IN_OBJ = "motion/axs/*/cfg/functions/coupling/sync-motion/cam-in";
inline constexpr const char* AXS_CAM_IN_ALL_PROFILES = "motion/axs/*/cfg/functions/coupling/sync-motion/cam-in/profiles";
inline constexpr const char* AXS_SINGLE_CAM_IN_PROFILE = "motion/axs/*/cfg/functions/coupling/sync-motion/cam-in/profiles/*";
inline constexpr const char* ERROR_REACTION = "motion/axs/*/cfg/functions/coupling/sync-motion/error-reaction";
inline constexpr const char* SLAVE_LIMITS_EXCEEDED = "motion/axs/*/cfg/functions/coupling/sync-motion/error-reaction/slave-limits-exceeded";
inline constexpr const char* SLAVE_LIMITS_EXCEEDED_TYPE = "motion/axs/*/cfg/functions/coupling/sync-motion/error-reaction/slave-limits-exceeded/type";
inline constexpr const char* SLAVE_LIMITS_EXCEEDED_DIAGNOSIS = "motion/axs/*/cfg/functions/coupling/sync-motion/error-reaction/slave-limits-exceeded/diagnosis";
inline constexpr const char* ALL_PIPELINES = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline";
inline constexpr const char* SINGLE_PIPELINE = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*";
inline constexpr const char* ALL_CALC_STEPS = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*/steps";
inline constexpr const char* SINGLE_CALC_STEP = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*/steps/*";
inline constexpr const char* CALC_STEP_TYPE = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*/steps/*/type";
inline constexpr const char* CALC_STEP_INPUTS = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*/steps/*/inputs";
inline constexpr const char* ALL_CALC_STEP_PARAM = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*/steps/*/parameter";
inline constexpr const char* SINGLE_CALC_STEP_PARAM = "motion/axs/*/cfg/functions/coupling/sync-motion/calculation-pipeline/*/steps/*/parameter/*";
}  // namespace cfg

namespace state_calc_steps {
inline constexpr const char* MOTION_STATE_BASE = base_nodes::MOTION_STATE;
inline constexpr const char* ALL_CALC_STEPS = "motion/state/calculation-steps";
inline constexpr const char* SINGLE_CALC_STEP = "motion/state/calculation-steps/*";
inline constexpr const char* CALC_STEP_DESC = "motion/state/calculation-steps/*/description";
inline constexpr const char* CALC_STEP_DOC_REF = "motion/state/calculation-steps/*/docu-ref";
inline constexpr const char* CALC_STEP_INPUTS = "motion/state/calculation-steps/*/inputs";
inline constexpr const char* CALC_STEP_OUTPUTS = "motion/state/calculation-steps/*/outputs";
inline constexpr const char* ALL_CALC_STEP_PARA = "motion/state/calculation-steps/*/parameter";
inline constexpr const char* SINGLE_CALC_STEP_PARA = "motion/state/calculation-steps/*/parameter/*";
inline constexpr const char* CALC_STEP_PARA_DESC = "motion/state/calculation-steps/*/parameter/*/description";
inline constexpr const char* CALC_STEP_PARA_MAND = "motion/state/calculation-steps/*/parameter/*/mandatory";
inline constexpr const char* CALC_STEP_PARA_TYPE = "motion/state/calculation-steps/*/parameter/*/type";
inline constexpr const char* CALC_STEP_PARA_UNIT = "motion/state/calculation-steps/*/parameter/*/unit";
inline constexpr const char* CALC_STEP_MUTEX_PARA = "motion/state/calculation-steps/*/mutex-parameter";
}  // namespace state_calc_steps

namespace axs_state {
inline constexpr const char* AXS_STATE_BASE = "motion/axs/*/state/functions/coupling";
inline constexpr const char* SYNC_MOTION = "motion/axs/*/state/functions/coupling/sync-motion";
inline constexpr const char* ALL_PIPELINES = "motion/axs/*/state/functions/coupling/sync-motion/calculation-pipeline";
inline constexpr const char* SINGLE_PIPELINE = "motion/axs/*/state/functions/coupling/sync-motion/calculation-pipeline/*";
inline constexpr const char* PIPELINE_STATE = "motion/axs/*/state/functions/coupling/sync-motion/calculation-pipeline/*/state";
inline constexpr const char* PIPELINE_VALIDATION = "motion/axs/*/state/functions/coupling/sync-motion/calculation-pipeline/*/validation";
inline constexpr const char* PIPELINE_BUILT_IN = "motion/axs/*/state/functions/coupling/sync-motion/calculation-pipeline/*/is-built-in";
inline constexpr const char* PIPELINE_RUN_PIPELINE = "motion/axs/*/state/functions/coupling/sync-motion/calculation-pipeline/*/runCalculationPipeline";
inline constexpr const char* AXS_FLEX_PROFILE = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile";
inline constexpr const char* AXS_FLEX_PROFILE_OBJ = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile";
inline constexpr const char* AXS_FLEX_PROFILE_ALL_PROFILES = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/profiles";
inline constexpr const char* AXS_SINGLE_FLEX_PROFILE = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/profiles/*";
inline constexpr const char* AXS_FLEX_EVENT_STATE = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/event-condition/state";
inline constexpr const char* AXS_FLEX_EVENT_CONTROL = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/event-condition/control";
inline constexpr const char* AXS_FLEX_EXEC_ACTIVE_PROFILE = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/execution-info/active-profile";
inline constexpr const char* AXS_FLEX_EXEC_ACTIVE_SEGMENT = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/execution-info/active-segment";
inline constexpr const char* AXS_FLEX_EXEC_WAIT_FOR_SWTICH = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/execution-info/wait-for-switch";
inline constexpr const char* AXS_FLEX_EXEC_SINGLE_EXECUTION_DONE = "motion/axs/*/state/functions/coupling/sync-motion/flexprofile/execution-info/single-execution-done";
inline constexpr const char* AXS_CAM_IN = "motion/axs/*/state/functions/coupling/sync-motion/cam-in";
inline constexpr const char* AXS_CAM_IN_OBJ = "motion/axs/*/state/functions/coupling/sync-motion/cam-in";
inline constexpr const char* AXS_CAM_IN_EXEC_ACTIVE_POINT_TABLE = "motion/axs/*/state/functions/coupling/sync-motion/cam-in/execution-info/active-point-table";
inline constexpr const char* AXS_CAM_IN_EXEC_WAIT_FOR_SWTICH = "motion/axs/*/state/functions/coupling/sync-motion/cam-in/execution-info/wait-for-switch";
inline constexpr const char* AXS_CAM_IN_EXEC_WAIT_FOR_SWTICH_GAIN = "motion/axs/*/state/functions/coupling/sync-motion/cam-in/execution-info/wait-for-switch-gain";
inline constexpr const char* AXS_CAM_IN_EXEC_SINGLE_EXECUTION_DONE = "motion/axs/*/state/functions/coupling/sync-motion/cam-in/execution-info/single-execution-done";
}  // namespace axs_state

}  // namespace motion::sync::provider
