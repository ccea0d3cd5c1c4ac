/*
 * Reads fields out of configuration requests and runs directory operations through a table of
 * function pointers, the persistence helper. The getters go through param(), which verifies the
 * request's buffer before a field is touched. The directory methods first fetch the helper from
 * the manager data; a null helper counts as nothing to do and gives CEM_S_OK, while a helper that
 * lacks a needed function gives CEM_E_NOT_AVAILABLE. Saving and loading both go through the
 * archive delete method before they copy.
 */
#include "features/persistence/persistence_man.h"

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/persistence_helper_itf.h"
#include "persistence_param_generated.h"

namespace comm::ethercat::master {

namespace {
// Returns a view into the request's own bytes, not a copy, so the pointer is good only while the
// request keeps its data. A wrong type, null data or a buffer that does not verify gives nullptr,
// and the callers must test for that.
const comm::datalayer::PersistenceParam* param(const comm::datalayer::Variant& request) {
  if (request.getType() != comm::datalayer::VariantType::FLATBUFFERS || request.getData() == nullptr) return nullptr;
  // The verifier checks offsets and string lengths against the buffer size; without it a truncated
  // request could send the field accessors past the end of the data.
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(request.getData()), request.getSize());
  if (!comm::datalayer::VerifyPersistenceParamBuffer(verifier)) return nullptr;
  return comm::datalayer::GetPersistenceParam(request.getData());
}

// Called after a failed helper call: fetches the error detail and throws it away, since the caller
// answers with its own code. The function pointer is optional, so its absence is simply skipped.
void dropLastError(const PersistenceHelperItf* pst) {
  if (pst->PST_getLastError == nullptr) return;
  PersistenceDetailDiag ignored{};
  pst->PST_getLastError(pst->handle, &ignored);
}
}  // namespace

// Tells two cases apart: NONE means there is no readable phase at all, OTHER means a phase text is
// there but not in the table. The comparison is exact, so "load" gives LOAD and "Load" gives
// OTHER.
ePersistencePhase PersistenceMan::eGetPersistencePhase(const comm::datalayer::Variant& request) {
  const auto* p = param(request);
  if (p == nullptr || p->phase() == nullptr) return ePersistencePhase_NONE;
  static const struct {
    const char* text;
    ePersistencePhase phase;
  } phases[] = {{"save", ePersistencePhase_SAVE},       {"query", ePersistencePhase_QUERY},
                {"prepare", ePersistencePhase_PREPARE}, {"load", ePersistencePhase_LOAD},
                {"validate", ePersistencePhase_VALIDATE}, {"activate", ePersistencePhase_ACTIVATE},
                {"abort", ePersistencePhase_ABORT}};
  for (const auto& entry : phases)
    if (p->phase()->str() == entry.text) return entry.phase;
  return ePersistencePhase_OTHER;
}

// On failure id keeps its old content; an empty id that is present in the request counts as
// success.
uint32_t PersistenceMan::u32GetPersistenceId(const comm::datalayer::Variant& request, std::string& id) {
  const auto* p = param(request);
  if (p == nullptr || p->id() == nullptr) return CEM_E_FAILED;
  id = p->id()->str();
  return CEM_S_OK;
}

uint32_t PersistenceMan::u32GetPersistencePath(const comm::datalayer::Variant& request, std::string& path) {
  const auto* p = param(request);
  if (p == nullptr || p->configurationPath() == nullptr) return CEM_E_FAILED;
  path = p->configurationPath()->str();
  return CEM_S_OK;
}

// A directory that does not exist already counts as reset, so repeating the call is harmless to
// the result. Works on the active configuration, hence the helper functions without a request
// argument.
uint32_t PersistenceMan::u32ResetDirectoryInActiveConfiguration(const std::string& local) {
  const PersistenceHelperItf* pst = nullptr;
  if (const uint32_t r = md()->u32GetPersistenceHelperItf(&pst); cemFailed(r)) return r;
  if (pst == nullptr) return CEM_S_OK;
  if (pst->PST_directoryExists == nullptr || pst->PST_deleteDirectory == nullptr) return CEM_E_NOT_AVAILABLE;
  if (pst->PST_directoryExists(pst->handle, &local) && pst->PST_deleteDirectory(pst->handle, &local) != DL_OK)
    return CEM_E_NOT_AVAILABLE;
  return CEM_S_OK;
}

bool PersistenceMan::boArchiveHasDirectory(const comm::datalayer::Variant& request, const std::string& dir) {
  const PersistenceHelperItf* pst = nullptr;
  md()->u32GetPersistenceHelperItf(&pst);
  // Answering true when the helper cannot tell makes the load go on and try, instead of silently
  // skipping a directory that may be there.
  if (pst == nullptr || pst->PST_directoryExists2 == nullptr) return true;
  return pst->PST_directoryExists2(pst->handle, &request, &dir);
}

uint32_t PersistenceMan::u32DeleteDirectoryInConfigurationArchive(const comm::datalayer::Variant& request,
                                                                  const std::string& dir) {
  const PersistenceHelperItf* pst = nullptr;
  if (const uint32_t r = md()->u32GetPersistenceHelperItf(&pst); cemFailed(r)) return r;
  if (pst == nullptr) return CEM_S_OK;
  if (pst->PST_directoryExists2 == nullptr || pst->PST_deleteDirectory2 == nullptr) return CEM_E_NOT_AVAILABLE;
  // The delete runs only if the directory exists; an absent one is a success, which lets the save
  // method call this without checking first.
  if (pst->PST_directoryExists2(pst->handle, &request, &dir) &&
      pst->PST_deleteDirectory2(pst->handle, &request, &dir) != DL_OK) {
    dropLastError(pst);
    return CEM_E_NOT_AVAILABLE;
  }
  return CEM_S_OK;
}

uint32_t PersistenceMan::u32SaveDirectoryToConfigurationArchive(const comm::datalayer::Variant& request,
                                                                const std::string& dir, const std::string& local) {
  const PersistenceHelperItf* pst = nullptr;
  if (const uint32_t r = md()->u32GetPersistenceHelperItf(&pst); cemFailed(r)) return r;
  if (pst == nullptr) return CEM_S_OK;
  // The old archive directory is removed before the copy, so files that no longer exist locally do
  // not survive in the archive next to the new ones.
  if (const uint32_t r = u32DeleteDirectoryInConfigurationArchive(request, dir); cemFailed(r)) return r;
  // With no local directory there is nothing to save, and the archive is left without the
  // directory. If the helper has no existence check, the save is tried directly.
  if (pst->PST_directoryExists != nullptr && !pst->PST_directoryExists(pst->handle, &local)) return CEM_S_OK;
  if (pst->PST_saveDirectory2 == nullptr || pst->PST_saveDirectory2(pst->handle, &request, &dir, &local) != DL_OK) {
    dropLastError(pst);
    return CEM_E_NOT_AVAILABLE;
  }
  return CEM_S_OK;
}

uint32_t PersistenceMan::u32LoadDirectoryFromConfigurationArchive(const comm::datalayer::Variant& request,
                                                                  const std::string& local, const std::string& dir) {
  const PersistenceHelperItf* pst = nullptr;
  if (const uint32_t r = md()->u32GetPersistenceHelperItf(&pst); cemFailed(r)) return r;
  if (pst == nullptr) return CEM_S_OK;
  // The local directory goes first: a load leaves only what the archive has.
  if (const uint32_t r = u32DeleteDirectoryInConfigurationArchive(request, local); cemFailed(r)) return r;
  // An archive without the directory is a valid one: the load ends with success and copies
  // nothing.
  if (!boArchiveHasDirectory(request, dir)) return CEM_S_OK;
  if (pst->PST_loadDirectory2 == nullptr || pst->PST_loadDirectory2(pst->handle, &request, &local, &dir) != DL_OK) {
    dropLastError(pst);
    return CEM_E_NOT_AVAILABLE;
  }
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
