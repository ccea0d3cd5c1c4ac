#pragma once
// Symbol nodes: one per application serving plc/app/<a>/sym/**, and the
// empty root node plc/sym.

#include <cstdint>
#include <string>
#include <vector>

#include "node_base.h"
#include "plc/cmp/datalayer/symbol_records.h"

namespace plc::cmp::datalayer {

class Sym : public TreeNode {
 public:
  Sym(comm::datalayer::IProvider* provider, const std::string& address, Concentrator& concentrator);
  ~Sym() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  std::string convertToPlcAddressing(std::string address) const;
  static comm::datalayer::DlResult convertToDatalayerError(uint32_t code);
  comm::datalayer::DlResult readValue(uint64_t handle, const std::string& address, const std::string& path,
                                      comm::datalayer::Variant& out) const;
  void createArrayInstances(std::string address, comm::datalayer::Variant& out) const;
  // The browse answer for an array (no indices) or one of its elements.
  void browseArray(const std::string& address, const ResponseCallback& callback, const AppSymbolInfo& info,
                   uint32_t indexCount, const std::vector<int32_t>& indices) const;
  std::string getArrayDisplayname(std::string path) const;
  static void getArrayDimensionsString(std::string& out, IecSymbolDesc desc);

  // Indices of a trailing "[..]" of a PLC path, the path cut before it.
  // False when they do not parse.
  [[gnu::visibility("hidden")]] static bool splitIndices(std::string& path, std::vector<int32_t>& indices);

  static constexpr const char* m_dlNamespace = "sym";
  comm::datalayer::DlResult creationStatus = comm::datalayer::DL_OK;

 private:
  // readValue with the symbol information already asked (result r).
  [[gnu::visibility("hidden")]]
  comm::datalayer::DlResult readValueOf(const AppSymbolInfo& info, uint32_t r, uint64_t handle,
                                        const std::string& address, const std::string& path,
                                        comm::datalayer::Variant& out) const;
  // As createArrayInstances; more than three dimensions or an upper bound
  // below the lower give DL_INVALID_ADDRESS before any name is built, names
  // that memory cannot hold DL_LIMIT_MAX.
  [[gnu::visibility("hidden")]] comm::datalayer::DlResult createArrayInstancesChecked(const std::string& address,
                                                        comm::datalayer::Variant& out) const;
  [[gnu::visibility("hidden")]] void eventRead(uint64_t handle, const std::string& address, const std::string& path,
                 const IecSymbolMetadataTypeReference& reference, const ResponseCallback& callback) const;
  [[gnu::visibility("hidden")]]
  comm::datalayer::DlResult writeValue(uint64_t handle, const std::string& address, const std::string& path,
                                       const comm::datalayer::Variant& in, comm::datalayer::Variant& written) const;
  [[gnu::visibility("hidden")]] bool isSymbolRoot(const std::string& address) const;

  std::string appName;
  std::string baseAddress;
  size_t baseLength;
};

namespace root {

class Sym : public TreeNode {
 public:
  Sym(comm::datalayer::IProvider* provider, const std::string& address, Concentrator& concentrator);
  ~Sym() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  static constexpr const char* m_dlNamespace = "sym";
  comm::datalayer::DlResult creationStatus = comm::datalayer::DL_OK;

 private:
  std::string appName;
  std::string baseAddress;
  size_t baseLength;
};

}  // namespace root
}  // namespace plc::cmp::datalayer
