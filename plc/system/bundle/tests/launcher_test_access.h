#pragma once
// What the launcher's tests set and read
// beyond the launcher's own operations.

#include <string>
#include <vector>

#include "comm/datalayer/notify_item.h"
#include "flatbuffers/flatbuffers.h"
#include "launcher.h"
#include "notify_info_generated.h"
#include "platform/syshandler/system_nodes.h"
#include "plc/system/datalayer_client.h"

namespace plc::system::test {

struct LauncherTestAccess {
  static constexpr int START_STOP_FAILED = Launcher::START_STOP_FAILED;

  // The values start() reads from the environment and the persistence service.
  static void setSnapData(Launcher& l, const std::string& value) { l.m_snapData = value; }
  static void setSnapCommon(Launcher& l, const std::string& value) { l.m_snapCommon = value; }
  static void setRootPath(Launcher& l, const std::string& value) { l.setActiveRootPath(value); }
  static const std::string& runtimeDataPath(const Launcher& l) { return l.m_runtimeDataPath; }
  static const std::string& activePlcCfgFile(const Launcher& l) { return l.m_activePlcCfgFile; }

  // The device's network interfaces as the PLC system's data-layer client
  // gets them: one notification of its subscription.
  static void setNetworkInterfaces(const std::vector<std::string>& names) {
    std::vector<platform::syshandler::NetworkInterface> interfaces;
    for (const std::string& name : names) interfaces.push_back(platform::syshandler::NetworkInterface{name, {}});
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(comm::datalayer::CreateNotifyInfoDirect(builder, DatalayerClient::NETWORK_INTERFACES_ADDRESS, 0,
                                                           comm::datalayer::NotifyType_Data));
    comm::datalayer::Variant info;
    info.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    DatalayerClient::getInstance()->callbackSubscriptionNetworkInterfaces()(
        comm::datalayer::DL_OK,
        {comm::datalayer::NotifyItem{platform::syshandler::buildNetworkInterfaces(interfaces), info}});
  }
};

}  // namespace plc::system::test
