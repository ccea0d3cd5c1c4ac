#pragma once

#include <string>

#include "file_content.h"

// v2_6_4 is an inline namespace of the library: the provider's metadata
// builder of the same class name lives in the same scope, so the two headers
// are not included together; the provider reads files through
// readFileContent.
namespace comm::datalayer::v2_6_4 {

class MetadataHelper {
 public:
  // readFileContent under its name of this class.
  static DlResult getFileContent(const std::string& path, Variant& value) { return readFileContent(path, value); }
};

}  // namespace comm::datalayer::v2_6_4
