#pragma once
// The four nodes of one PLC application: admin, sym, mem and app.

#include <memory>
#include <string>

#include "concentrator.h"

namespace plc::cmp::datalayer {

class AdminApp;
class Sym;
class Mem;
class App;

class ApplicationNode {
 public:
  ApplicationNode(comm::datalayer::IProvider* provider, std::string address, Concentrator& concentrator);
  virtual ~ApplicationNode();
  ApplicationNode(const ApplicationNode&) = delete;
  ApplicationNode& operator=(const ApplicationNode&) = delete;

  std::string m_name;

 private:
  std::unique_ptr<AdminApp> m_adminApp;
  std::unique_ptr<App> m_app;
  std::unique_ptr<Mem> m_mem;
  std::unique_ptr<Sym> m_sym;

 public:
  uint32_t m_status = 0;
};

}  // namespace plc::cmp::datalayer
