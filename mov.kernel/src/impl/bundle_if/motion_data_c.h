#pragma once
// The data functions that the system table offers as well: the same
// functions as in the data table, called with the system's handle.

#include <cstdint>
#include <string>

#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/motion_result.h"

extern "C" {
motion::core::MotionResult MOV_KERNEL_GetCmdState(void* h, const char* name, std::uint64_t id, std::uint32_t* state);
motion::core::MotionResult MOV_KERNEL_GetOverride(void* h, const char* name, double* v);
motion::core::MotionResult MOV_KERNEL_GetAccOverride(void* h, const char* name, double* v);
motion::core::MotionResult MOV_KERNEL_GetActCmdData(void* h, const char* name, std::uint64_t* id, std::int32_t size,
                                                    char* buffer, std::uint32_t* type, std::uint64_t* line);
motion::core::MotionResult MOV_KERNEL_GetAxisActPos(void* h, const char* n, double* p);
motion::core::MotionResult MOV_KERNEL_GetAxsPlcOpenState(void* h, const char* name, std::int32_t* s);
motion::core::MotionResult MOV_KERNEL_GetAxisIpoValues(void* h, const char* n, double* p, double* v, double* a,
                                                       double* j);
motion::core::MotionResult MOV_KERNEL_GetAxisActValues(void* h, const char* n, double* p, double* dl, double* v,
                                                       double* a, double* t);
motion::core::MotionResult MOV_KERNEL_GetKinPlcOpenState(void* h, const char* name, std::int32_t* s);
motion::core::MotionResult MOV_KERNEL_GetKinematicIpoValues(void* h, const char* n, double* p, double* v, double* a,
                                                            double* j);
motion::core::MotionResult MOV_KERNEL_GetGantryState(void* h, const char* n, const char** text);
motion::core::MotionResult MOV_KERNEL_GetKinematicJobData(void* h, const char* n, const char* section,
                                                          const char* dataName, std::uint32_t count, double* out);
std::uint8_t MOV_KERNEL_MotionObjectStopped(void* h, const char* name);
std::uint8_t MOV_KERNEL_AllMotionObjectsStopped(void* h);
std::uint8_t MOV_KERNEL_AxisHasNoPower(void* h, const char* n);
std::uint8_t MOV_KERNEL_AllAxesHaveNoPower(void* h);
motion::core::MotionResult MOV_KERNEL_GetAxsAdditionalIpoData(void* h, const char* n, double* ds, double* dt,
                                                              double* ts, double* tt);
motion::core::MotionResult MOV_KERNEL_GetKinAdditionalIpoData(void* h, const char* n, double* ds, double* dt,
                                                              double* ts, double* tt);
motion::core::MotionResult MOV_KERNEL_GetKinActPos(void* h, const char* n, double* p, std::int32_t cos);
motion::core::MotionResult MOV_KERNEL_GetKinIpoPos(void* h, const char* n, double* p, std::int32_t cos);
motion::core::MotionResult MOV_KERNEL_KinCoordTransform(void* h, const char* n, double* p, std::int32_t from,
                                                        std::int32_t to);
motion::core::MotionResult MOV_KERNEL_GetBrakingDistance(void* h, const char* n, double* dist);
motion::core::MotionResult MOV_KERNEL_GetPreselectedCmdOptString(void* h, const char* n, std::string& text);
motion::core::MotionResult MOV_KERNEL_GetActiveCmdOptString(void* h, const char* n, std::string& text);
motion::core::MotionResult MOV_KERNEL_GetCollisionGuardState(void* h, const MovCollisionGuardParams* p,
                                                             std::uint32_t* state);
motion::core::MotionResult MOV_KERNEL_SetAxisCyclicSetPoint(void* h, const char* n, double value);
motion::core::MotionResult MOV_KERNEL_GetAxisSyncMotionState(void* h, const char* n,
                                                             motion::core::data::SyncMotionState* state);
motion::core::MotionResult MOV_KERNEL_GetBrakingDistanceEx(void* h, const char* n, const std::uint32_t* types,
                                                           std::uint32_t count, double* dist, std::uint32_t* used);
motion::core::MotionResult MOV_KERNEL_GetAxisProbeValues(void* h, const char* n, std::int32_t index,
                                                         motion::core::data::ActualProbeValueT* value);
}
