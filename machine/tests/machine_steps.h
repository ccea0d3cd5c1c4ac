#pragma once
// Steps the whole-machine tests share: the boot of the instance, the axis
// profiles and the kernel, the motion system's state, removes with their
// refusals, power and moves of an axis, its state nodes and the drives'
// objects by SDO.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/bulk_request.h"
#include "diagnosis_generated.h"
#include "machine_fixture.h"

namespace machine_test {

inline constexpr const char* INSTANCE = "fieldbuses/ethercat/master/instances/m1";
// The main diagnosis code of the master's refusals.
inline constexpr std::uint32_t ECAT_ERROR_MAIN = 0x0C0F0000;
// The shipped drives count micrometres.
inline constexpr double COUNTS_PER_MM = 1000.0;
inline int32_t counts(double mm) { return static_cast<int32_t>(std::llround(mm * COUNTS_PER_MM)); }

class MachineSteps : public ::testing::Test {
 protected:
  // Prepared, started and connected; `seeded` runs between the seed of the
  // active configuration and the start.
  void boot(const std::function<void()>& seeded = {}) {
    ASSERT_TRUE(machine.prepare()) << machine.dir();
    if (seeded) seeded();
    ASSERT_TRUE(machine.start(&readyMs)) << machine.output();
    ASSERT_TRUE(machine.connect()) << machine.output();
  }

  // The PLC application of the machine's folder, loaded.
  void loadMachineApp() {
    const Answer load = machine.create(
        "plc/app", R"({"path": ")" + machine.dir() + R"(/common/plc/machine", "applications": ["Machine"]})");
    ASSERT_TRUE(load.ok()) << load.text << machine.output();
    EXPECT_EQ(machine.browse("plc/app"), std::vector<std::string>{"Machine"});
  }

  // The instance in OP, both profiles and the kernel running.
  void waitForBoot() {
    ASSERT_TRUE(eventually(
        [&] {
          const Answer state = machine.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state");
          return state.ok() && state.value["response"]["currentState"] == "op";
        },
        kEventCapMs))
        << machine.read(std::string(INSTANCE) + "/admin/fieldbus_status/master_state").value.dump() << " "
        << machine.read("system/state").value.dump() << machine.output();
    ASSERT_TRUE(eventually([&] { return machine.text("axisprofile/system/opstate/actual") == "Running"; }, kEventCapMs))
        << machine.text("axisprofile/system/opstate/actual") << machine.output();
    EXPECT_EQ(machine.browse("axisprofile/profiles"), (std::vector<std::string>{"X1", "X2"}));
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == "Running"; }, kEventCapMs))
        << machine.text("motion/state/opstate") << machine.output();
    EXPECT_EQ(machine.browse("motion/axs"), (std::vector<std::string>{"X1", "X2"}));
  }

  // The motion system in `state`; "Running" through a new boot.
  void switchTo(const std::string& state) {
    const Answer asked = machine.create("motion/cmd/opstate", "\"" + (state == "Running" ? "Booting" : state) + "\"");
    ASSERT_TRUE(asked.ok()) << asked.text;
    ASSERT_TRUE(eventually([&] { return machine.text("motion/state/opstate") == state; }, kEventCapMs))
        << machine.text("motion/state/opstate") << machine.output();
  }

  // A remove with its refusal's diagnosis.
  Answer remove(const std::string& address) {
    std::vector<comm::datalayer::BulkResponse> responses;
    Answer a;
    if (static_cast<int32_t>(machine.client().deleteBulkSync({{address, Variant()}}, &responses, "")) < 0 || responses.size() != 1) {
      a.text = "no bulk answer";
      return a;
    }
    a.result = responses[0].result;
    const Variant& value = responses[0].data;
    if (static_cast<int32_t>(a.result) < 0 && value.getType() == VariantType::FLATBUFFERS) {
      flatbuffers::Verifier verifier(static_cast<const std::uint8_t*>(value.getData()), value.getSize());
      if (verifier.VerifyBuffer<comm::datalayer::Diagnosis>(nullptr)) {
        const auto* d = flatbuffers::GetRoot<comm::datalayer::Diagnosis>(value.getData());
        Json j;
        j["mainDiagnosisCode"] = d->mainDiagnosisCode();
        j["detailedDiagnosisCode"] = d->detailedDiagnosisCode();
        j["dynamicDescription"] = d->dynamicDescription() != nullptr ? d->dynamicDescription()->str() : "";
        a.text = std::string(a.result.toString()) + " " + j.dump();
      }
    }
    return a;
  }

  std::string plcopen(const std::string& axis) { return machine.text("motion/axs/" + axis + "/state/opstate/plcopen"); }

  void power(const std::string& axis) {
    const Answer on = machine.create("motion/axs/" + axis + "/cmd/power", "true");
    ASSERT_TRUE(on.ok()) << on.text;
    ASSERT_TRUE(eventually([&] { return plcopen(axis) == "STANDSTILL"; }, kEventCapMs)) << axis << ": " << plcopen(axis);
  }

  double position(const std::string& axis) {
    const Answer a = machine.read("motion/axs/" + axis + "/state/values/actual");
    return a.ok() && a.value.contains("actualPos") ? a.value["actualPos"].get<double>() : std::nan("");
  }

  // The axis' actual position once it has stopped changing: a coupled axis
  // may still be catching up with its master when its command reads ACTIVE.
  double settledPosition(const std::string& axis) {
    double last = position(axis);
    (void)eventually(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          const double now = position(axis);
          const bool still = now == last;
          last = now;
          return still;
        },
        kEventCapMs);
    return last;
  }

  // An object of a drive by SDO over the mailbox, little endian, as an
  // unsigned value of `bytes`; -1 when it cannot be read.
  int64_t driveObject(uint16_t station, uint16_t index, uint32_t bytes) {
    const Answer a = machine.read(std::string(INSTANCE) + "/device_access/coe/sdo",
                                  R"({"request": {"addressType": "fixed", "address": )" + std::to_string(station) +
                                      R"(, "objectIndex": )" + std::to_string(index) +
                                      R"(, "subIndex": 0, "maxLength": )" + std::to_string(bytes) + "}}");
    if (!a.ok() || !a.value["response"]["data"].is_array() || a.value["response"]["data"].size() != bytes) return -1;
    uint64_t raw = 0;
    for (int i = static_cast<int>(bytes) - 1; i >= 0; --i) raw = (raw << 8) | a.value["response"]["data"][i].get<uint64_t>();
    return static_cast<int64_t>(raw);
  }

  // The drive's position actual value (0x6064).
  int32_t drivePosition(uint16_t station) {
    const int64_t raw = driveObject(station, 0x6064, 4);
    return raw < 0 ? INT32_MIN : static_cast<int32_t>(static_cast<uint32_t>(raw));
  }

  Answer moveTo(const std::string& axis, double target, double velocity) {
    return machine.create("motion/axs/" + axis + "/cmd/pos-abs",
                          R"({"pos": )" + std::to_string(target) + R"(, "buffered": false, "dynLim": {"vel": )" +
                              std::to_string(velocity) + R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0}})");
  }

  // An absolute move, sampled while it runs: every sample between start
  // and target, never going back, the last on the target.
  void moveAndFollow(const std::string& axis, double target, double velocity) {
    const double start = position(axis);
    ASSERT_TRUE(std::isfinite(start));
    const Answer move = machine.create(
        "motion/axs/" + axis + "/cmd/pos-abs",
        R"({"pos": )" + std::to_string(target) + R"(, "buffered": false, "dynLim": {"vel": )" + std::to_string(velocity) +
            R"(, "acc": 1.0, "dec": 1.0, "jrkAcc": 0.0, "jrkDec": 0.0}})");
    ASSERT_TRUE(move.ok()) << move.text;
    const double low = std::min(start, target);
    const double high = std::max(start, target);
    const double direction = target >= start ? 1.0 : -1.0;
    std::vector<double> samples{start};
    const auto end = Clock::now() + std::chrono::milliseconds(kEventCapMs);
    while (Clock::now() < end) {
      const double p = position(axis);
      ASSERT_TRUE(std::isfinite(p));
      samples.push_back(p);
      if (onTarget(p, target) && plcopen(axis) == "STANDSTILL") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string trail;
    for (double s : samples) trail += std::to_string(s) + " ";
    ASSERT_TRUE(onTarget(samples.back(), target)) << axis << ": " << trail;
    size_t between = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
      EXPECT_GE(direction * (samples[i] - samples[i - 1]), 0.0) << axis << " went back at sample " << i << ": " << trail;
      EXPECT_GE(samples[i], low - 1e-9) << trail;
      EXPECT_LE(samples[i], high + 1e-9) << trail;
      if (samples[i] != start && !onTarget(samples[i], target)) ++between;
    }
    EXPECT_GT(between, 0u) << "no sample while " << axis << " moved: " << trail;
  }

  // The actual position is the drive's count in millimetres: on the target
  // within a rounding of the conversion, far below a count.
  static bool onTarget(double position, double target) { return std::fabs(position - target) < 1e-9; }

  Machine machine;
  double readyMs = 0;
};

}  // namespace machine_test
