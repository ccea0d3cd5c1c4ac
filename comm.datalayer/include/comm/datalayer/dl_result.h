#pragma once

#include <cstdint>

#include "comm/datalayer/c/datalayer_types_c.h"

namespace comm::datalayer {

// The code names are the enumerators of DLR_RESULT; they are made visible in
// this namespace too, so both DL_OK and comm::datalayer::DL_OK work.
using ::DL_OK;
using ::DL_OK_NO_CONTENT;
using ::DL_OK_WITH_ERRORS;
using ::DL_RT_WOULD_BLOCK;
using ::DL_FAILED;
using ::DL_INVALID_ADDRESS;
using ::DL_UNSUPPORTED;
using ::DL_OUT_OF_MEMORY;
using ::DL_LIMIT_MIN;
using ::DL_LIMIT_MAX;
using ::DL_TYPE_MISMATCH;
using ::DL_SIZE_MISMATCH;
using ::DL_INVALID_FLOATINGPOINT;
using ::DL_INVALID_HANDLE;
using ::DL_INVALID_OPERATION_MODE;
using ::DL_INVALID_CONFIGURATION;
using ::DL_INVALID_VALUE;
using ::DL_SUBMODULE_FAILURE;
using ::DL_TIMEOUT;
using ::DL_ALREADY_EXISTS;
using ::DL_CREATION_FAILED;
using ::DL_VERSION_MISMATCH;
using ::DL_DEPRECATED;
using ::DL_PERMISSION_DENIED;
using ::DL_NOT_INITIALIZED;
using ::DL_MISSING_ARGUMENT;
using ::DL_TOO_MANY_ARGUMENTS;
using ::DL_RESOURCE_UNAVAILABLE;
using ::DL_COMMUNICATION_ERROR;
using ::DL_TOO_MANY_OPERATIONS;
using ::DL_WOULD_BLOCK;
using ::DL_COMM_PROTOCOL_ERROR;
using ::DL_COMM_INVALID_HEADER;
using ::DL_CLIENT_NOT_CONNECTED;
using ::DL_PROVIDER_RESET_TIMEOUT;
using ::DL_PROVIDER_UPDATE_TIMEOUT;
using ::DL_PROVIDER_SUB_HANDLING;
using ::DL_RT_NOTOPEN;
using ::DL_RT_INVALIDOBJECT;
using ::DL_RT_WRONGREVISON;
using ::DL_RT_NOVALIDDATA;
using ::DL_RT_MEMORYLOCKED;
using ::DL_RT_INVALIDMEMORYMAP;
using ::DL_RT_INVALID_RETAIN;
using ::DL_RT_INTERNAL_ERROR;
using ::DL_RT_MALLOC_FAILED;
using ::DL_SEC_NOTOKEN;
using ::DL_SEC_INVALIDSESSION;
using ::DL_SEC_INVALIDTOKENCONTENT;
using ::DL_SEC_UNAUTHORIZED;
using ::DL_SEC_PAYMENT_REQUIRED;

// Result of every data-layer operation: one unsigned 32-bit code, built from
// and compared with the plain code. A result is a failure exactly when the code
// is negative as a signed 32-bit number: static_cast<int32_t>(r) < 0.
class DlResult {
 public:
  constexpr DlResult() noexcept = default;
  constexpr DlResult(DLR_RESULT code) noexcept  // NOLINT: implicit on purpose
      : m_code(static_cast<uint32_t>(static_cast<int32_t>(code))) {}
  constexpr DlResult(uint32_t code) noexcept : m_code(code) {}     // NOLINT
  constexpr operator uint32_t() const noexcept { return m_code; }  // NOLINT

  // The code's name, or "unknown" when the code has none. Never null.
  const char* toString() const noexcept;

 private:
  uint32_t m_code = 0;
};

}  // namespace comm::datalayer
