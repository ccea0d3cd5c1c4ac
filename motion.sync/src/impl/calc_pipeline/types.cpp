/*
 * Supplies fixed texts for data ids and result codes, and the assignment of the atomic master data
 * record. The texts are string literals, so callers may keep the pointers and must not free them.
 */
#include "motion/sync/types.h"

#include <cstring>

namespace motion::sync {

// The text becomes part of the calculation step ids, so changing one renames the steps built from
// it. Without a default label, compilers can warn about an enumerator that has no case; values
// outside the enumeration end at UNKNOWN.
const char* dataIdToString(DataID id) {
  switch (id) {
    case REF_POS: return "REF_POS";
    case REF_VEL: return "REF_VEL";
    case REF_ACC: return "REF_ACC";
    case REF_JRK: return "REF_JRK";
    case ACT_POS: return "ACT_POS";
    case ACT_VEL: return "ACT_VEL";
  }
  return "UNKNOWN";
}

// Atomics cannot be copied by a generated assignment, so each field is loaded and stored on its
// own. The record as a whole is not copied atomically: a concurrent reader may see new and old
// fields mixed. A field added to the type must be added here too.
InputMasterData& InputMasterData::operator=(const InputMasterData& other) {
  constexpr auto r = std::memory_order_relaxed;
  m_modulo.store(other.m_modulo.load(r), r);
  m_moduloValue.store(other.m_moduloValue.load(r), r);
  m_prevPos.store(other.m_prevPos.load(r), r);
  m_pos.store(other.m_pos.load(r), r);
  m_prevVel.store(other.m_prevVel.load(r), r);
  m_vel.store(other.m_vel.load(r), r);
  m_acc.store(other.m_acc.load(r), r);
  m_cycleTime.store(other.m_cycleTime.load(r), r);
  m_masterAxs.store(other.m_masterAxs.load(r), r);
  return *this;
}

namespace result {
// Codes without a case, result::OK among them, give UNKNOWN.
const char* toString(MotionResult code) {
  switch (code) {
    case E_PARAM_NAME: return "Invalid parameter name";
    case E_PARAM_TYPE: return "Invalid parameter type";
    case E_PARAM_VALUE: return "Invalid parameter value";
    case E_PARAM_NOT_SET: return "Parameter not set";
    case E_MANDATORY_NOT_SET: return "Mandatory parameter not set";
    case E_MUTEX: return "Both mutual excluding parameter are set";
    case E_NOT_EDIT: return "Calculation pipeline not in EDIT mode";
    case E_NOT_RUN: return "Calculation pipeline not in RUN mode";
    case E_STEP_ID: return "Invalid calculation step ID";
    case E_UNCONNECTED: return "At least one input of calculation step is unconnected";
    case E_TYPE_MISMATCH: return "Inputs of calculation step does not match type";
    case E_INPUT_COUNT: return "Invalid number of calculation step inputs given";
    case E_NO_OUTPUT:
      return "all output of all calculation steps are inputs to other ones, but there is no final result";
    case E_MULTIPLE_OUTPUTS: return "multiple outputs are unconnected; expect exactly one as final result";
    case E_CIRCULAR: return "circular dependency in the calculation steps";
    case E_MISSING_INPUTS: return "inputs for calculations are missing";
    case E_STEP_FAILED: return "the execution of a calculation step failed";
    case E_UNVALIDATED: return "the calculation pipeline is unvalidated and can't be locked for RUN";
    case E_IN_EDIT: return "the calculation pipeline is currently in EDIT mode and can't be locked for RUN";
    default: return "UNKNOWN";
  }
}
}  // namespace result

}  // namespace motion::sync
