#include "motion/flexprofile/law_var.h"

#include "numeric_guard.h"

namespace motion::flexprofile {

FML_Result LawVarX::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawVarX::setGainX(double gainX) {
  if (!detail::isUsable(gainX)) {
    return K_FML_E_INVALIDARG;
  }
  m_gainX = gainX;
  recalcNormValues();
  return K_FML_S_OK;
}

FML_Result LawVarX::getGainX(double* gainX) {
  if (m_dirty) {
    if (FML_FAILED(initNF())) {
      *gainX = m_gainX;
      return K_FML_E_FAIL;
    }
    m_dirty = false;
  }
  *gainX = m_gainX;
  return K_FML_S_OK;
}

FML_Result LawVarY::checkValid(FML_SegmentValidStatus* status) const {
  *status = K_FML_VALID;
  return K_FML_S_OK;
}

FML_Result LawVarY::setGainY(double gainY) {
  if (!detail::isUsable(gainY)) {
    return K_FML_E_INVALIDARG;
  }
  m_gainY = gainY;
  recalcNormValues();
  return K_FML_S_OK;
}

FML_Result LawVarY::getGainY(double* gainY) {
  if (m_dirty) {
    if (FML_FAILED(initNF())) {
      *gainY = m_gainY;
      return K_FML_E_FAIL;
    }
    m_dirty = false;
  }
  *gainY = m_gainY;
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
