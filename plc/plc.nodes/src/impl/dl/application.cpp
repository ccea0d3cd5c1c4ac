#include "application.h"

#include <new>

#include "admin.h"
#include "app.h"
#include "mem.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "sym.h"

namespace plc::cmp::datalayer {

ApplicationNode::ApplicationNode(comm::datalayer::IProvider* provider, std::string address,
                                 Concentrator& concentrator)
    : m_name(lastPathPart(address)) {
  // A node whose registration failed stays in the set.
  m_adminApp.reset(new (std::nothrow) AdminApp(provider, address, concentrator));
  if (!m_adminApp) {
    PLC_NODES_TRACE_ERROR("Create admin node failed");
    m_status = 1;
    return;
  }
  m_sym.reset(new (std::nothrow) Sym(provider, address, concentrator));
  if (!m_sym) {
    PLC_NODES_TRACE_ERROR("Create sym node failed");
    m_status = 1;
    return;
  }
  m_mem.reset(new (std::nothrow) Mem(provider, address, concentrator));
  if (!m_mem) {
    PLC_NODES_TRACE_ERROR("Create mem node failed");
    m_status = 1;
    return;
  }
  m_app.reset(new (std::nothrow) App(provider, address, concentrator));
  if (!m_app) {
    PLC_NODES_TRACE_ERROR("Create app node failed");
    m_status = 1;
    return;
  }
}

ApplicationNode::~ApplicationNode() {
  m_sym.reset();
  m_mem.reset();
  m_app.reset();
  m_adminApp.reset();
}

}  // namespace plc::cmp::datalayer
