#pragma once
// What every family object is: the component and nothing else that lives
// across requests.

#include "manager/req_helper.h"
#include "motion/script/i_requests.h"

namespace motion::script {

class FamilyBase : public ::script::manager::IRequests {
 public:
  explicit FamilyBase(IScriptCmp* cmp) : m_cmp(cmp) {}

 protected:
  IScriptCmp* m_cmp;
};

inline const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace motion::script
