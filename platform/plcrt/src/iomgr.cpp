// I/O manager: the connector tree of an application's fixture, the driver
// instances registered by components, and the I/O exchange around the
// cycles of mapped tasks.
#include <cstring>

#include "application.h"

namespace plcrt::detail {
namespace {

struct Driver {
  PlcIoDrvBase* base;
  PlcIoDrvItf* itf;
  RTS_HANDLE handle;
  RTS_UI32 properties;
};

struct Drivers {
  // Shared while a driver is called, exclusive to change the list: an
  // unregistered driver is never called again.
  std::shared_mutex mutex;
  std::vector<Driver> list;
};

Drivers& drivers() {
  static Drivers d;
  return d;
}

constexpr size_t kMaxDrivers = 16;

bool takes(const Driver& d, const IoConfigConnectorMap* maps, int count) {
  for (int i = 0; i < count; ++i) {
    RTS_HANDLE h = maps[i].pConnector != nullptr ? maps[i].pConnector->hIoDrv : nullptr;
    if (h != nullptr && (h == d.base || h == d.handle)) return true;
  }
  return false;
}

void configure(App& app, const Driver& d) {
  if (app.connectors.empty()) return;
  if (d.itf->IoDrvUpdateConfiguration != nullptr)
    d.itf->IoDrvUpdateConfiguration(d.handle, app.connectors.data(), static_cast<int>(app.connectors.size()));
  if (d.itf->IoDrvUpdateMapping != nullptr && !app.taskMaps.empty())
    d.itf->IoDrvUpdateMapping(d.handle, app.taskMaps.data(), static_cast<int>(app.taskMaps.size()));
}

void copyBits(const RTS_UI8* from, unsigned fromBit, RTS_UI8* to, unsigned toBit, unsigned bits) {
  for (unsigned i = 0; i < bits; ++i) {
    unsigned f = fromBit + i, t = toBit + i;
    bool set = (from[f / 8] >> (f % 8)) & 1u;
    RTS_UI8 mask = static_cast<RTS_UI8>(1u << (t % 8));
    to[t / 8] = static_cast<RTS_UI8>(set ? (to[t / 8] | mask) : (to[t / 8] & ~mask));
  }
}

bool validChannel(const IoConfigChannelMap* c) {
  return c != nullptr && c->pParameter != nullptr && c->pParameter->dwValue != nullptr && c->pbyIecAddress != nullptr &&
         c->wParameterBitOffset + c->wSize <= c->pParameter->wLen;
}

}  // namespace

void buildIo(App& app) {
  const AppConfig& s = app.cfg;
  app.connectors.resize(s.connectors.size());
  app.parameters.resize(s.connectors.size());
  for (size_t i = 0; i < s.connectors.size(); ++i) {
    auto& cfg = s.connectors[i];
    auto& params = app.parameters[i];
    params.resize(cfg.params.size());
    for (size_t k = 0; k < cfg.params.size(); ++k) {
      auto& p = cfg.params[k];
      std::vector<RTS_UI8> value(p.isString ? p.text.size() + 1 : 8, 0);
      if (p.isString)
        std::memcpy(value.data(), p.text.c_str(), p.text.size() + 1);
      else
        for (int b = 0; b < 8; ++b) value[static_cast<size_t>(b)] = static_cast<RTS_UI8>(p.value >> (8 * b));
      app.parameterValues.push_back(std::move(value));
      params[k] = IoConfigParameter{p.id, 0, app.parameterValues.back().data(), p.type, p.bits, p.flags, nullptr};
    }
    IoConfigConnector& c = app.connectors[i];
    c.wType = cfg.type;
    c.nCountParameter = static_cast<RTS_I32>(params.size());
    c.pParameterList = params.empty() ? nullptr : params.data();
    c.pFather = cfg.parent >= 0 ? &app.connectors[static_cast<size_t>(cfg.parent)] : nullptr;
  }
  for (auto& tm : s.taskMaps)
    for (auto& cm : tm.maps) {
      std::vector<IoConfigChannelMap> channels;
      for (auto& ch : cm.channels)
        channels.push_back(IoConfigChannelMap{&app.parameters[cm.connector][ch.parameter], app.areas[ch.area].data + ch.offset,
                                              ch.parameterBit, ch.bit, ch.bits, 0, nullptr});
      app.channelMaps.push_back(std::move(channels));
    }
  size_t next = 0;
  app.taskMaps.reserve(s.taskMaps.size());
  for (auto& tm : s.taskMaps) {
    std::vector<IoConfigConnectorMap> maps;
    for (auto& cm : tm.maps) {
      auto& channels = app.channelMaps[next++];
      maps.push_back(IoConfigConnectorMap{&app.connectors[cm.connector], 0, static_cast<RTS_UI32>(channels.size()), 0,
                                          channels.empty() ? nullptr : channels.data()});
    }
    app.connectorMaps.push_back(std::move(maps));
    auto& list = app.connectorMaps.back();
    app.taskMaps.push_back(IoConfigTaskMap{static_cast<RTS_UI32>(tm.task), tm.type, static_cast<RTS_UI16>(list.size()),
                                           list.empty() ? nullptr : list.data()});
    for (auto& t : app.tasks)
      if (t->cfg.name == s.tasks[tm.task].name) (tm.type == PLC_TASKMAP_INPUT ? t->inputs : t->outputs) = &app.taskMaps.back();
  }
}

void ioConfigure(App& app) {
  if (app.connectors.empty()) return;
  struct {
    IoConfigConnector* list;
    int count;
  } p{app.connectors.data(), static_cast<int>(app.connectors.size())};
  raiseEvent(EVT_PrepareUpdateConfiguration, PLC_CMPID_IOMGR, 1, 1, &p);
  std::shared_lock lock(drivers().mutex);
  for (auto& d : drivers().list) configure(app, d);
}

void ioUnconfigure(App& app) {
  if (app.connectors.empty()) return;
  std::shared_lock lock(drivers().mutex);
  for (auto& d : drivers().list)
    if (d.itf->IoDrvUpdateConfiguration != nullptr) d.itf->IoDrvUpdateConfiguration(d.handle, nullptr, 0);
}

void ioReadInputs(Task& t) {
  if (t.inputs == nullptr) return;
  std::shared_lock lock(drivers().mutex);
  for (auto& d : drivers().list)
    if (d.itf->IoDrvReadInputs != nullptr && takes(d, t.inputs->pConnectorMapList, t.inputs->wNumOfConnectorMap))
      d.itf->IoDrvReadInputs(d.handle, t.inputs->pConnectorMapList, t.inputs->wNumOfConnectorMap);
}

void ioWriteOutputs(Task& t) {
  if (t.outputs == nullptr) return;
  std::shared_lock lock(drivers().mutex);
  for (auto& d : drivers().list)
    if (d.itf->IoDrvWriteOutputs != nullptr && takes(d, t.outputs->pConnectorMapList, t.outputs->wNumOfConnectorMap))
      d.itf->IoDrvWriteOutputs(d.handle, t.outputs->pConnectorMapList, t.outputs->wNumOfConnectorMap);
}

template <typename T>
T parameterValue(IoConfigParameter* p, RTS_RESULT* pResult) {
  if (p == nullptr || p->dwValue == nullptr) {
    setResult(pResult, ERR_PARAMETER);
    return 0;
  }
  if (p->wLen < sizeof(T) * 8) {
    setResult(pResult, ERR_SIZE_MISMATCH);
    return 0;
  }
  T v;
  std::memcpy(&v, p->dwValue, sizeof v);
  setResult(pResult, ERR_OK);
  return v;
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

extern "C" {

RTS_HANDLE IoMgrRegisterInstance(PlcIoDrvBase* pBase, RTS_RESULT* pResult) {
  if (pBase == nullptr || pBase->QueryInterface == nullptr) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  {
    std::shared_lock lock(drivers().mutex);
    for (auto& d : drivers().list)
      if (d.base == pBase) {
        setResult(pResult, ERR_DUPLICATE);
        return RTS_INVALID_HANDLE;
      }
    if (drivers().list.size() >= kMaxDrivers) {
      setResult(pResult, ERR_NOMEMORY);
      return RTS_INVALID_HANDLE;
    }
  }
  RTS_RESULT r = ERR_FAILED;
  auto* itf = static_cast<PlcIoDrvItf*>(pBase->QueryInterface(pBase, PLC_ITFID_IODRV, &r));
  if (r != ERR_OK || itf == nullptr || itf == RTS_INVALID_HANDLE) {
    setResult(pResult, r != ERR_OK ? r : ERR_NOT_SUPPORTED);
    return RTS_INVALID_HANDLE;
  }
  Driver d{pBase, itf, pBase->hIoDrv, 0};
  {
    std::unique_lock lock(drivers().mutex);
    drivers().list.push_back(d);
  }
  // Applications downloaded before the driver came get configured now.
  for (auto& app : allApps()) {
    std::shared_lock lock(drivers().mutex);
    configure(*app, d);
  }
  setResult(pResult, ERR_OK);
  return pBase;
}

RTS_RESULT IoMgrUnregisterInstance(PlcIoDrvBase* pBase) {
  std::unique_lock lock(drivers().mutex);
  auto& l = drivers().list;
  for (auto it = l.begin(); it != l.end(); ++it)
    if (it->base == pBase) {
      l.erase(it);
      return ERR_OK;
    }
  return ERR_INVALID_HANDLE;
}

RTS_RESULT IoMgrSetDriverProperties(PlcIoDrvBase* pBase, RTS_UI32 properties) {
  std::unique_lock lock(drivers().mutex);
  for (auto& d : drivers().list)
    if (d.base == pBase) {
      d.properties = properties;
      return ERR_OK;
    }
  return ERR_INVALID_HANDLE;
}

RTS_RESULT IoMgrConfigGetConnectorList(IoConfigConnector** ppList, int* pCount) {
  if (ppList == nullptr || pCount == nullptr) return ERR_PARAMETER;
  for (auto& app : allApps())
    if (!app->connectors.empty()) {
      *ppList = app->connectors.data();
      *pCount = static_cast<int>(app->connectors.size());
      return ERR_OK;
    }
  *ppList = nullptr;
  *pCount = 0;
  return ERR_NO_OBJECT;
}

IoConfigConnector* IoMgrConfigGetFirstConnector(IoConfigConnector* pList, int* pCount, RTS_UI16 type) {
  if (pList == nullptr || pCount == nullptr) return nullptr;
  for (int i = 0; i < *pCount; ++i)
    if (pList[i].wType == type) {
      *pCount -= i;
      return &pList[i];
    }
  return nullptr;
}

IoConfigConnector* IoMgrConfigGetNextConnector(IoConfigConnector* pPrev, int* pCount, RTS_UI16 type) {
  if (pPrev == nullptr || pCount == nullptr || *pCount <= 1) return nullptr;
  for (int i = 1; i < *pCount; ++i)
    if (pPrev[i].wType == type) {
      *pCount -= i;
      return &pPrev[i];
    }
  return nullptr;
}

IoConfigConnector* IoMgrConfigGetFirstChild(IoConfigConnector* pFather, int* pCount, RTS_RESULT* pResult) {
  if (pFather == nullptr || pCount == nullptr) {
    setResult(pResult, ERR_PARAMETER);
    return nullptr;
  }
  for (int i = 1; i < *pCount; ++i)
    if (pFather[i].pFather == pFather) {
      *pCount -= i;
      setResult(pResult, ERR_OK);
      return &pFather[i];
    }
  setResult(pResult, ERR_NO_OBJECT);
  return nullptr;
}

IoConfigConnector* IoMgrConfigGetNextChild(IoConfigConnector* pPrevChild, int* pCount, RTS_RESULT* pResult) {
  if (pPrevChild == nullptr || pCount == nullptr) {
    setResult(pResult, ERR_PARAMETER);
    return nullptr;
  }
  for (int i = 1; i < *pCount; ++i)
    if (pPrevChild[i].pFather == pPrevChild->pFather) {
      *pCount -= i;
      setResult(pResult, ERR_OK);
      return &pPrevChild[i];
    }
  setResult(pResult, ERR_NO_OBJECT);
  return nullptr;
}

IoConfigParameter* IoMgrConfigGetParameter(IoConfigConnector* pConnector, RTS_UI32 parameterId) {
  if (pConnector == nullptr || pConnector->pParameterList == nullptr) return nullptr;
  for (RTS_I32 i = 0; i < pConnector->nCountParameter; ++i)
    if (pConnector->pParameterList[i].dwParameterId == parameterId) return &pConnector->pParameterList[i];
  return nullptr;
}


RTS_UI8 IoMgrConfigGetParameterValueByte(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  return parameterValue<RTS_UI8>(pParameter, pResult);
}

RTS_UI16 IoMgrConfigGetParameterValueWord(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  return parameterValue<RTS_UI16>(pParameter, pResult);
}

RTS_UI32 IoMgrConfigGetParameterValueDword(IoConfigParameter* pParameter, RTS_RESULT* pResult) {
  return parameterValue<RTS_UI32>(pParameter, pResult);
}

RTS_RESULT IoMgrConfigSetDiagnosis(IoConfigConnector* pConnector, RTS_UI32 flags) {
  if (pConnector == nullptr) return ERR_PARAMETER;
  __atomic_fetch_or(&pConnector->dwFlags, flags, __ATOMIC_RELAXED);
  return ERR_OK;
}

RTS_RESULT IoMgrConfigResetDiagnosis(IoConfigConnector* pConnector, RTS_UI32 flags) {
  if (pConnector == nullptr) return ERR_PARAMETER;
  __atomic_fetch_and(&pConnector->dwFlags, ~flags, __ATOMIC_RELAXED);
  return ERR_OK;
}

RTS_RESULT IoMgrCopyInputLE(IoConfigChannelMap* pChannel, const void* pSource) {
  if (!validChannel(pChannel) || pSource == nullptr) return ERR_PARAMETER;
  copyBits(static_cast<const RTS_UI8*>(pSource), pChannel->wParameterBitOffset, pChannel->pbyIecAddress,
           pChannel->wIecAddressBitOffset, pChannel->wSize);
  return ERR_OK;
}

RTS_RESULT IoMgrCopyOutputLE(IoConfigChannelMap* pChannel, void* pDestination) {
  if (!validChannel(pChannel) || pDestination == nullptr) return ERR_PARAMETER;
  copyBits(pChannel->pbyIecAddress, pChannel->wIecAddressBitOffset, static_cast<RTS_UI8*>(pDestination),
           pChannel->wParameterBitOffset, pChannel->wSize);
  return ERR_OK;
}

}  // extern "C"
