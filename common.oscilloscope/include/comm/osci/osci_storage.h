#pragma once
// The storage configuration: the local-storage switch and the settings of
// the export of recordings to an InfluxDB server.

#include <memory>
#include <mutex>
#include <string>

#include "comm/osci/osci_result.h"

namespace comm::osci {

class IOsciInstancesMng;

namespace fbtypes {
struct osciInfluxDBFb {
  bool enable = false;
  std::string ipAddress;
  std::string organization;
  // A credential: never traced nor sent in a diagnosis.
  std::string token;
  std::string bucket;
};

struct osciStorageFb {
  bool localStatus = false;
  osciInfluxDBFb influxDB;
};
}  // namespace fbtypes

class IOsciInfluxDBcfg {
 public:
  virtual ~IOsciInfluxDBcfg() = default;
  virtual OsciResult setInfluxDBcfgProp(fbtypes::osciInfluxDBFb& record) = 0;
  virtual OsciResult getInfluxDBcfgProp(fbtypes::osciInfluxDBFb& out) = 0;
};

class IOsciLocalStorageCfg {
 public:
  virtual ~IOsciLocalStorageCfg() = default;
  virtual void setLocalStatus(bool status) = 0;
  virtual bool getLocalStatus() = 0;
};

class OsciInfluxDBcfg : public IOsciInfluxDBcfg {
 public:
  OsciResult setInfluxDBcfgProp(fbtypes::osciInfluxDBFb& record) override;
  OsciResult getInfluxDBcfgProp(fbtypes::osciInfluxDBFb& out) override;

 private:
  // Export threads read while nodes write: a reader never sees a mix.
  std::mutex m_mutex;
  fbtypes::osciInfluxDBFb m_record;
};

class OsciLocalStorageCfg : public IOsciLocalStorageCfg {
 public:
  void setLocalStatus(bool status) override;
  bool getLocalStatus() override;

 private:
  std::mutex m_mutex;
  bool m_status = false;
};

class IOsciStorage {
 public:
  virtual ~IOsciStorage() = default;
  virtual std::string getCfgName() = 0;
  virtual OsciResult getLocalStorageIf(std::shared_ptr<IOsciLocalStorageCfg>& out) = 0;
  virtual OsciResult setLocalStorageIf(std::shared_ptr<IOsciLocalStorageCfg> local) = 0;
  virtual OsciResult getInfluxDBIf(std::shared_ptr<IOsciInfluxDBcfg>& out) = 0;
  virtual OsciResult setInfluxDBIf(std::shared_ptr<IOsciInfluxDBcfg> influx) = 0;
  virtual OsciResult setLocalStatus(bool status) = 0;
  virtual OsciResult getLocalStatus(bool& out) = 0;
  virtual OsciResult setInfluxDBProp(fbtypes::osciInfluxDBFb& record) = 0;
  virtual OsciResult getInfluxDBProp(fbtypes::osciInfluxDBFb& out) = 0;
  virtual OsciResult getStorageProps(fbtypes::osciStorageFb& out) = 0;
  virtual OsciResult setStorageProps(fbtypes::osciStorageFb& record) = 0;
};

// Whether a settings text is free of control characters; such a character
// in the organization, bucket or token would split the export's request.
[[gnu::visibility("hidden")]] bool isInfluxTextClean(const std::string& text);
[[gnu::visibility("hidden")]] bool isInfluxRecordClean(const fbtypes::osciInfluxDBFb& record);

class OsciStorage : public IOsciStorage {
 public:
  explicit OsciStorage(const std::shared_ptr<IOsciInstancesMng>& instMng);
  std::string getCfgName() override;
  OsciResult getLocalStorageIf(std::shared_ptr<IOsciLocalStorageCfg>& out) override;
  OsciResult setLocalStorageIf(std::shared_ptr<IOsciLocalStorageCfg> local) override;
  OsciResult getInfluxDBIf(std::shared_ptr<IOsciInfluxDBcfg>& out) override;
  OsciResult setInfluxDBIf(std::shared_ptr<IOsciInfluxDBcfg> influx) override;
  OsciResult setLocalStatus(bool status) override;
  OsciResult getLocalStatus(bool& out) override;
  OsciResult setInfluxDBProp(fbtypes::osciInfluxDBFb& record) override;
  OsciResult getInfluxDBProp(fbtypes::osciInfluxDBFb& out) override;
  OsciResult getStorageProps(fbtypes::osciStorageFb& out) override;
  OsciResult setStorageProps(fbtypes::osciStorageFb& record) override;
  void init();
  bool checkAllInstStatus();

 private:
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciInfluxDBcfg> influx();
  [[gnu::visibility("hidden")]] std::shared_ptr<IOsciLocalStorageCfg> local();

  // Guards the two object pointers only, never held across a call out.
  std::mutex m_mutex;
  std::shared_ptr<IOsciInfluxDBcfg> m_influxDBcfg;
  std::shared_ptr<IOsciLocalStorageCfg> m_localStorageCfg;
  const std::string m_cfgName;
  std::shared_ptr<IOsciInstancesMng> m_instMng;
};

}  // namespace comm::osci
