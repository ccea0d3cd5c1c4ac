#pragma once
// Raw typed access to the input, output and memory areas of an application
// ("plc/mem" serves the first application of the runtime's list).

#include <functional>

#include "node_base.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/system/plc_status.h"

namespace plc::cmp::datalayer {

class Mem : public TreeNode {
 public:
  Mem(comm::datalayer::IProvider* provider, std::string path, Concentrator& concentrator);
  ~Mem() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // Moves `size` bytes (bits for bool, one byte each in data) between data
  // and the area of the application.
  template <typename T>
  plc::system::PlcStatus setOrGetValueOfMemoryArea(const std::string& application, const AppMemoryArea& area,
                                                   uint64_t offset, uint64_t size, T* data, bool set);

  static constexpr const char* m_dlNamespace = "mem";
  comm::datalayer::DlResult m_status = comm::datalayer::DL_OK;

 private:
  // The transfer; `data` gives the bytes only once the request fits the
  // area, so a read allocates nothing for a request the area refuses.
  plc::system::PlcStatus transfer(const std::string& application, const AppMemoryArea& area, uint64_t offset,
                                  uint64_t size, bool bits, bool set,
                                  const std::function<uint8_t*()>& data);
  // Checks 1 to 4 shared by read and write; false when answered.
  [[gnu::visibility("hidden")]]
  bool checkRequest(const std::string& address, const comm::datalayer::Variant* data, bool write,
                    const ResponseCallback& callback) const;

  std::string m_appName;
  std::string m_address;
  size_t m_addressLength;
  const std::string m_rootWord = "plc";
};

}  // namespace plc::cmp::datalayer
