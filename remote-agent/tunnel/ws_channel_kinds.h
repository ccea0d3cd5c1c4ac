#pragma once

#include <memory>

#include "ws_channel.h"

namespace orvanet::tunnel::wsdetail {

std::unique_ptr<WsChannel> makeTlsChannel();
std::unique_ptr<WsChannel> makePlainChannel();

}  // namespace orvanet::tunnel::wsdetail
