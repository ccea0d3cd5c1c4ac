#pragma once
// A cam-table source for the tests: tables from raw values (10^-8 units)
// with real atomic usage counters, as the cam-table manager keeps them.
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "motion/flexprofile/cam_data.h"

namespace motion::flexprofile::testing {

class TestCamData : public ICamData {
public:
  // Adds table `id` (the manager's index); intervals are linear.
  void addTable(unsigned id, const std::vector<int>& raw) {
    auto t = std::make_unique<Table>();
    t->raw = raw;
    t->record = std::make_unique<rFML_CAM_KOEFFI>();
    rFML_CAM_KOEFFI& r = *t->record;
    r.pointCount = static_cast<uint16_t>(raw.size());
    for (size_t i = 0; i < raw.size() && i < kCamMaxValues; ++i) {
      r.a[i] = raw[i] / 1e8;
    }
    for (size_t i = 0; i + 1 < raw.size() && i < kCamMaxIntervals; ++i) {
      r.b[i] = r.a[i + 1] - r.a[i];
      r.c[i] = 0.0;
      r.d[i] = 0.0;
    }
    tables_[id] = std::move(t);
  }
  rFML_CAM_KOEFFI* record(unsigned id) { return tables_.at(id)->record.get(); }
  int usage(unsigned id) const { return tables_.at(id)->usage.load(); }
  void setUsage(unsigned id, int v) { tables_.at(id)->usage.store(v); }

  uint32_t ulGetActTableLength(unsigned id, unsigned short* points) override {
    Table* t = find(id);
    if (t == nullptr) {
      return kCamTableMissing;
    }
    *points = static_cast<unsigned short>(t->raw.size());
    return 0;
  }
  uint32_t ulGetLength(unsigned id, unsigned short* bytes) override {
    Table* t = find(id);
    if (t == nullptr) {
      return kCamTableMissing;
    }
    *bytes = static_cast<unsigned short>(t->raw.size() * 4);
    return 0;
  }
  bool bIncrementUsageCounter(unsigned id) override {
    Table* t = find(id);
    if (t == nullptr) {
      return false;
    }
    int current = t->usage.load();
    do {
      if (current < 0) {
        return false;
      }
    } while (!t->usage.compare_exchange_weak(current, current + 1));
    return true;
  }
  bool bDecrementUsageCounter(unsigned id) override {
    Table* t = find(id);
    if (t == nullptr) {
      return false;
    }
    int current = t->usage.load();
    do {
      if (current <= 0) {
        return false;
      }
    } while (!t->usage.compare_exchange_weak(current, current - 1));
    return true;
  }
  uint32_t ulGetData(unsigned id, int** raw) override {
    Table* t = find(id);
    if (t == nullptr) {
      return kCamTableMissing;
    }
    *raw = t->raw.data();
    return 0;
  }
  uint32_t ulGetCoefficient(unsigned id, rFML_CAM_KOEFFI** record) override {
    Table* t = find(id);
    if (t == nullptr) {
      return kCamTableMissing;
    }
    *record = t->record.get();
    return 0;
  }

private:
  struct Table {
    std::vector<int> raw;
    std::unique_ptr<rFML_CAM_KOEFFI> record;
    std::atomic<int> usage{0};
  };
  Table* find(unsigned id) {
    auto it = tables_.find(id);
    return it == tables_.end() ? nullptr : it->second.get();
  }
  std::map<unsigned, std::unique_ptr<Table>> tables_;
};

}  // namespace motion::flexprofile::testing
