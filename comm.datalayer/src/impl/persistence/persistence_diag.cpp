/*
 * Keeps one record of the last persistence error per thread, so a caller reads the failure of its
 * own calls and not one from another thread. The first access creates the record, a thread-local
 * guard deletes it when the thread ends, and a newer error overwrites the older one.
 */
#include "comm/datalayer/persistence_diag.h"

#include "persistence_trace.h"

namespace comm::datalayer {

thread_local PersistenceDiag* PersistenceDiag::m_instance = nullptr;

PersistenceDiag::PersistenceDiagGuard::~PersistenceDiagGuard() {
  delete PersistenceDiag::m_instance;
  PersistenceDiag::m_instance = nullptr;
}

PersistenceDiag* PersistenceDiag::instance() {
  // Constructed on the first call in a thread, destroyed when it ends.
  static thread_local PersistenceDiagGuard guard;
  (void)guard;
  if (m_instance == nullptr) {
    m_instance = new PersistenceDiag();
  }
  return m_instance;
}

void PersistenceDiag::setLastError(PersistenceErrorCodes code, DlResult result, uint32_t errNbr,
                                   const std::string& detail) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last.code = code;
    m_last.dlResult = result;
    m_last.errNbr = errNbr;
    m_last.detail = detail;
  }
  // Traced after the block has released the lock, from the parameters and not from m_last.
  PST_TRACE_ERR("Last error code: %u, dlResult: %s, errNbr: %u", static_cast<unsigned>(code), result.toString(),
                static_cast<unsigned>(errNbr));
  PST_TRACE_ERR("Detail diag: %s", detail.c_str());
}

void PersistenceDiag::setLastError(PersistenceErrorCodes code, DlResult result, const std::string& detail) {
  // The 0 replaces the number of an earlier failure, so a stale ENOENT isn't read together with
  // the new code.
  setLastError(code, result, 0, detail);
}

void PersistenceDiag::getLastError(PersistenceDetailDiag& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  out = m_last;
}

// Only the owning thread clears its record.
void PersistenceDiag::clearLastError() { m_last = PersistenceDetailDiag{}; }

}  // namespace comm::datalayer
