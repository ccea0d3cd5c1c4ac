/*
 * Translates result codes into their symbolic names. The names sit in a constant table whose order
 * is proved at compile time, so a lookup can use binary search without sorting or setup at run
 * time. The C++ method and the C function both end in the same lookup.
 */
#include "comm/datalayer/dl_result.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "comm/datalayer/c/datalayer_variant_c.h"

namespace comm::datalayer {
namespace {

// Ties a code to a string literal, so the name needs no freeing and stays valid for the whole run.
struct ResultName {
  uint32_t code;
  const char* name;
};

// Codes are compared as unsigned numbers, so one with the top bit set sorts after the small ones
// instead of before them as a negative value would. Table and lookup must use the same view, or
// the search would miss entries.
constexpr uint32_t code(DLR_RESULT r) { return static_cast<uint32_t>(static_cast<int32_t>(r)); }

// Sorted by code for binary search.
constexpr ResultName RESULT_NAMES[] = {
    {code(DL_OK), "DL_OK"},
    {code(DL_OK_NO_CONTENT), "DL_OK_NO_CONTENT"},
    {code(DL_OK_WITH_ERRORS), "DL_OK_WITH_ERRORS"},
    {code(DL_RT_WOULD_BLOCK), "DL_RT_WOULD_BLOCK"},
    {code(DL_FAILED), "DL_FAILED"},
    {code(DL_INVALID_ADDRESS), "DL_INVALID_ADDRESS"},
    {code(DL_UNSUPPORTED), "DL_UNSUPPORTED"},
    {code(DL_OUT_OF_MEMORY), "DL_OUT_OF_MEMORY"},
    {code(DL_LIMIT_MIN), "DL_LIMIT_MIN"},
    {code(DL_LIMIT_MAX), "DL_LIMIT_MAX"},
    {code(DL_TYPE_MISMATCH), "DL_TYPE_MISMATCH"},
    {code(DL_SIZE_MISMATCH), "DL_SIZE_MISMATCH"},
    {code(DL_INVALID_FLOATINGPOINT), "DL_INVALID_FLOATINGPOINT"},
    {code(DL_INVALID_HANDLE), "DL_INVALID_HANDLE"},
    {code(DL_INVALID_OPERATION_MODE), "DL_INVALID_OPERATION_MODE"},
    {code(DL_INVALID_CONFIGURATION), "DL_INVALID_CONFIGURATION"},
    {code(DL_INVALID_VALUE), "DL_INVALID_VALUE"},
    {code(DL_SUBMODULE_FAILURE), "DL_SUBMODULE_FAILURE"},
    {code(DL_TIMEOUT), "DL_TIMEOUT"},
    {code(DL_ALREADY_EXISTS), "DL_ALREADY_EXISTS"},
    {code(DL_CREATION_FAILED), "DL_CREATION_FAILED"},
    {code(DL_VERSION_MISMATCH), "DL_VERSION_MISMATCH"},
    {code(DL_DEPRECATED), "DL_DEPRECATED"},
    {code(DL_PERMISSION_DENIED), "DL_PERMISSION_DENIED"},
    {code(DL_NOT_INITIALIZED), "DL_NOT_INITIALIZED"},
    {code(DL_MISSING_ARGUMENT), "DL_MISSING_ARGUMENT"},
    {code(DL_TOO_MANY_ARGUMENTS), "DL_TOO_MANY_ARGUMENTS"},
    {code(DL_RESOURCE_UNAVAILABLE), "DL_RESOURCE_UNAVAILABLE"},
    {code(DL_COMMUNICATION_ERROR), "DL_COMMUNICATION_ERROR"},
    {code(DL_TOO_MANY_OPERATIONS), "DL_TOO_MANY_OPERATIONS"},
    {code(DL_WOULD_BLOCK), "DL_WOULD_BLOCK"},
    {code(DL_COMM_PROTOCOL_ERROR), "DL_COMM_PROTOCOL_ERROR"},
    {code(DL_COMM_INVALID_HEADER), "DL_COMM_INVALID_HEADER"},
    {code(DL_CLIENT_NOT_CONNECTED), "DL_CLIENT_NOT_CONNECTED"},
    {code(DL_PROVIDER_RESET_TIMEOUT), "DL_PROVIDER_RESET_TIMEOUT"},
    {code(DL_PROVIDER_UPDATE_TIMEOUT), "DL_PROVIDER_UPDATE_TIMEOUT"},
    {code(DL_PROVIDER_SUB_HANDLING), "DL_PROVIDER_SUB_HANDLING"},
    {code(DL_RT_NOTOPEN), "DL_RT_NOTOPEN"},
    {code(DL_RT_INVALIDOBJECT), "DL_RT_INVALIDOBJECT"},
    {code(DL_RT_WRONGREVISON), "DL_RT_WRONGREVISON"},
    {code(DL_RT_NOVALIDDATA), "DL_RT_NOVALIDDATA"},
    {code(DL_RT_MEMORYLOCKED), "DL_RT_MEMORYLOCKED"},
    {code(DL_RT_INVALIDMEMORYMAP), "DL_RT_INVALIDMEMORYMAP"},
    {code(DL_RT_INVALID_RETAIN), "DL_RT_INVALID_RETAIN"},
    {code(DL_RT_INTERNAL_ERROR), "DL_RT_INTERNAL_ERROR"},
    {code(DL_RT_MALLOC_FAILED), "DL_RT_MALLOC_FAILED"},
    {code(DL_SEC_NOTOKEN), "DL_SEC_NOTOKEN"},
    {code(DL_SEC_INVALIDSESSION), "DL_SEC_INVALIDSESSION"},
    {code(DL_SEC_INVALIDTOKENCONTENT), "DL_SEC_INVALIDTOKENCONTENT"},
    {code(DL_SEC_UNAUTHORIZED), "DL_SEC_UNAUTHORIZED"},
    {code(DL_SEC_PAYMENT_REQUIRED), "DL_SEC_PAYMENT_REQUIRED"},
};

constexpr bool isSorted() {
  // Starts at 1 because each entry is compared with the one before it. The >= also refuses equal
  // codes, so two names for one number stop the build.
  for (size_t i = 1; i < std::size(RESULT_NAMES); ++i) {
    if (RESULT_NAMES[i - 1].code >= RESULT_NAMES[i].code) {
      return false;
    }
  }
  return true;
}
// An entry added in the wrong place fails here during compilation, not later as a name that can't
// be found.
static_assert(isSorted(), "result table must be sorted by code");

const char* nameOf(uint32_t value) noexcept {
  const auto* end = std::end(RESULT_NAMES);
  // Finds the first entry whose code is not below value. That may be the next higher code or the
  // end of the table, so the end is tested before the entry is read and the code is compared
  // again.
  const auto* it = std::lower_bound(std::begin(RESULT_NAMES), end, value,
                                    [](const ResultName& entry, uint32_t c) { return entry.code < c; });
  if (it != end && it->code == value) {
    return it->name;
  }
  // Unlisted codes get a fixed text, so callers never receive null.
  return "unknown";
}

}  // namespace

const char* DlResult::toString() const noexcept { return nameOf(m_code); }

}  // namespace comm::datalayer

// Wraps the C code in a temporary DlResult. The returned pointer outlives it because it refers to
// a string literal, which the caller must not free.
extern "C" const char* DLR_resultToString(DLR_RESULT result) {
  return comm::datalayer::DlResult(result).toString();
}
