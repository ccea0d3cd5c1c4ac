#pragma once

// The service token of the data layer's application at the local identity
// manager: read from $SNAP_DATA/service-token/$SNAP_NAME/$SNAP_NAME.token,
// or resources/token.token below the working directory when either
// variable is unset.

#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

class ServicetokenHelper {
 public:
  // DL_OK with the token (the file's bytes as they stand);
  // DL_INVALID_ADDRESS when the file cannot be read or holds bytes that
  // would break the request header (control characters, a line end
  // included); `token` is unchanged then.
  static DlResult getServiceToken(std::string& token);
};

}  // namespace comm::datalayer
