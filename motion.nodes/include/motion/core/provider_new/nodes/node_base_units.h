/*
 * Adds unit handling to the node base without adding any data members, so each call works from the
 * address, values and builder it is given. Single values are converted in place; table fields
 * travel in lists of entries that pair a value with its unit text, and on the way in also with the
 * setter that takes it. Functions with a callback report through it and return false, after which
 * the caller must not answer again. Those without one leave the answer to their caller.
 */
#pragma once
// Node base with units: the kernel keeps every value in SI; clients see and
// give values in the object's standard unit or in a unit that the last
// address element names. Every failure answers the request itself.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "motion/core/provider_new/nodes/node_base.h"
#include "motion/core/unit.h"

namespace motion::core::fbtypes {
// Only named here, because an Offset to an incomplete table type is enough for the declarations
// below.
struct KinPosValues;
}

namespace motion::core::cfg {
class IObjUnitCfg;
}

namespace motion::core::provider_new {

class NodeBaseUnits : public NodeBase {
 public:
  // The first three fields are inputs, the last two results, which is why the entries are passed
  // as a mutable vector. Brace initialisation with just the inputs sets value to 0.0; a plain
  // declaration leaves it indeterminate.
  struct FBWriteData {
    UnitValueType valueType;
    double siValue;
    // Borrowed, so the buffer holding this string must outlive the entry's use.
    const flatbuffers::String* requestedUnit;
    double value;
    // Has meaning only in the builder that created it, and no longer once that builder is cleared.
    flatbuffers::Offset<flatbuffers::String> unitOffset;
  };
  struct FBReadData {
    std::string name;
    UnitValueType valueType;
    double value;
    const flatbuffers::String* unit;
    std::function<bool(double)> setter;
  };
  // Unlike in FBReadData, the setter also takes a string, so one function can serve several
  // entries, and it reports a MotionResult instead of a bool.
  struct FBReadDataNamed {
    std::string name;
    UnitValueType valueType;
    double value;
    std::string key;
    const flatbuffers::String* unit;
    std::function<MotionResult(std::string, double)> setter;
  };

  using NodeBase::NodeBase;

  bool getStandardUnit(const std::string& address, UnitValueType valueType, Unit& unit, UnitObjType& objType,
                       const ResponseCallback& callback);
  // Without a callback, a false result leaves the client unanswered; the caller has to do that.
  bool getStandardUnit(const std::string& address, UnitValueType valueType, std::string& text,
                       bool allowKinPosition);
  // Overwrites value, so convert once only: with millimetres as standard unit, 0.25 m becomes 250,
  // and a second call would make it 250000.
  bool convertFromSIToDefault(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  // The inverse step: with the same unit, 250 becomes 0.25.
  bool convertFromDefaultToSI(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  bool convertFromSIToAddress(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  bool convertFromAddressToSI(const std::string& address, UnitValueType valueType, double& value,
                              const ResponseCallback& callback);
  // Creates strings in the builder, which FlatBuffers forbids while a table is open. Call it
  // before starting the table, then add each entry's value and unitOffset.
  bool prepareFlatbufferWrite(const std::string& address, std::vector<FBWriteData>& entries,
                              flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback);
  bool convertValueFromFlatbuffer(const std::string& address, UnitValueType valueType,
                                  const flatbuffers::String* unitText, double& value, const std::string& name,
                                  Unit& unit, const ResponseCallback& callback);
  bool readFromFlatbuffer(const std::string& address, const std::vector<FBReadData>& entries,
                          const ResponseCallback& callback);
  // An empty brace list as entries would be ambiguous between the two overloads; pass a typed
  // vector.
  bool readFromFlatbuffer(const std::string& address, const std::vector<FBReadDataNamed>& entries,
                          const ResponseCallback& callback);
  // Static and without a callback, like its counterpart below: the configuration comes from the
  // caller, who also turns the DlResult into an answer.
  static DlResult setUnitCfgInternal(cfg::IObjUnitCfg& unitCfg, const std::string& address,
                                     const std::string& unitText);
  static DlResult getUnitCfgInternal(const cfg::IObjUnitCfg& unitCfg, const std::string& address,
                                     std::string& text);

  // Kinematics positions: 16 coordinates in SI into the requested units or
  // those of the kinematics's position unit configuration.
  using KinPos = std::array<double, 16>;
  // Yields the two vectors for a table that the caller builds, whereas createKinPosFB yields the
  // table itself. Neither may run while another table is open in the builder.
  bool prepareFlatbufferWriteKinPos(const std::string& address, const KinPos& siPos, bool checkAxes,
                                    const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* requestedUnits,
                                    flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback,
                                    flatbuffers::Offset<flatbuffers::Vector<double>>& valuesOffset,
                                    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>&
                                        unitsOffset);
  bool createKinPosFB(const std::string& address, const KinPos& siPos, bool checkAxes,
                      const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* requestedUnits,
                      flatbuffers::FlatBufferBuilder& builder, const ResponseCallback& callback,
                      flatbuffers::Offset<fbtypes::KinPosValues>& table);
 protected:
  // For the node classes built on this one; not part of what others call.
  // The 16 unit texts createKinPosFB names for a position without
  // requested units.
  __attribute__((visibility("hidden"))) bool kinPosUnitTexts(const std::string& address, bool checkAxes,
                                                             std::array<std::string, 16>& texts,
                                                             const ResponseCallback& callback);
  // Null when the value passes; else the reason.
  __attribute__((visibility("hidden"))) static const char* checkValue(double value);

 private:
  // The kinematics of a position address; null when answered.
  __attribute__((visibility("hidden"))) IObjKin* kinOfPosition(const std::string& address,
                                                               const ResponseCallback& callback,
                                                               const char* function);
  // Has no callback: a failure leaves through the failure output, so the caller chooses how to
  // report it.
  __attribute__((visibility("hidden"))) bool standardUnitOf(const std::string& address, UnitValueType valueType,
                                                            Unit& unit, UnitObjType& objType, ObjectType& kind,
                                                            DlResult& failure, std::string& name);
};

}  // namespace motion::core::provider_new
