#pragma once
// Operations every oscilloscope node shares: error answers with a diagnosis
// table, address parsing, name and type checks, metadata answers.

#include <cstdint>
#include <string>

#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"

namespace comm::osci {

using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;

struct MetaDataInfo {
  const char* description = nullptr;
  const char* descriptionUrl = nullptr;
  const char* bfbsName = nullptr;
  comm::datalayer::NodeClass nodeClass = comm::datalayer::NodeClass_Node;
  uint32_t operations = 0;
};

// Diagnosis main and detail codes the nodes answer with.
inline constexpr uint32_t DIAG_MAIN_REQUEST = 0x100F0003;
inline constexpr uint32_t DIAG_MAIN_NAME = 0x100F0002;
inline constexpr uint32_t DIAG_MAIN_SAVE_LOAD = 0x100F0009;
inline constexpr uint32_t DIAG_NOT_IMPLEMENTED = 0x0C310000;
inline constexpr uint32_t DIAG_EXTRACT_FAILED = 0x0C310001;
inline constexpr uint32_t DIAG_FAILED = 0x0C310003;
inline constexpr uint32_t DIAG_NO_MANAGER = 0x0C310850;
inline constexpr uint32_t DIAG_NO_INSTANCE = 0x0C310413;
inline constexpr uint32_t DIAG_INVALID_TABLE = 0x0C311000;

class ProviderHelper {
 public:
  enum NodeActions : uint32_t { READ = 1, WRITE = 2, CREATE = 4, DELETE = 8 };

  // The callback gets the result and a diagnosis table; the text is the
  // formatted message, " ,DLResult: " and the result's name, at most 255
  // characters. Names from a request go in as arguments, never as format.
  static void sendDlErrorResponse(const ResponseCallback& callback, comm::datalayer::DlResult result,
                                  uint32_t mainCode, uint32_t detailCode, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  static bool getScopeNameFromAddress(const std::string& address, std::string& name);
  static bool getDiagramNameFromAddress(const std::string& address, std::string& name);
  static bool getChannelNameFromAddress(const std::string& address, const std::string& instance, std::string& name);
  static bool getViewNameFromAddress(const std::string& address, const std::string& instance,
                                     const std::string& diagram, std::string& name);
  static bool getSignalNameFromAddress(const std::string& address, const std::string& instance, std::string& name);
  static bool getSliceNameFromAddress(const std::string& address, const std::string& instance,
                                      const std::string& signal, std::string& name);
  static bool extractWildcardContentFromAddress(const std::string& address, const std::string& fixedPart,
                                                std::string& content);
  static bool getLastSubNodeOfAddress(const std::string& address, std::string& last);
  static bool checkObjectName(const std::string& name);
  static bool checkVariantType(const comm::datalayer::Variant* value, comm::datalayer::VariantType expected,
                               const ResponseCallback& callback);

  static void createMetaData(const std::string& typeAddress, const MetaDataInfo& info,
                             const ResponseCallback& callback, const std::string& unit);
  static std::string getTypeString(const std::string& nodeAddress);
};

}  // namespace comm::osci
