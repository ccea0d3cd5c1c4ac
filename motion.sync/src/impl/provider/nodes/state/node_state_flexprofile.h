/*
 * Reports flex-profile state as FlatBuffers tables through two nodes, one for a single profile and
 * one for the object that holds the profiles. Each read resolves its address, has a createFB add
 * the table to a builder, then finishes and sends the buffer. Because the builder comes from the
 * caller, tables can be combined: the object node lets its embedded single-profile node write into
 * the same buffer.
 */
#pragma once
// State of the single profiles of an axis' basic flex-profile object.

#include <cstdint>
#include <memory>
#include <string>

#include <flatbuffers/flatbuffers.h>

#include "impl/provider/nodes/node_base.h"

namespace motion::sync::fbtypes {
// Declarations are enough here, as the types only serve as arguments of flatbuffers::Offset, which
// holds just a number.
struct AxsStateSingleFlexProfile;
struct AxsStateFlexProfileObj;
}  // namespace motion::sync::fbtypes

namespace motion::sync::provider {

class NodeAxsStateSingleFlexprofile : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "axsStateSingleFlexProfile.bfbs";
  // Appended to the all-profiles address by both getTypeInformation and onMetadata. The two must
  // form the same type address, or the metadata would point to a type that was not announced.
  static constexpr const char* TYPE_LEAF = "/singleprof";

  explicit NodeAxsStateSingleFlexprofile(IProviderMgr& providerMgr);
  ~NodeAxsStateSingleFlexprofile() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  void createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::string& profileName,
                const std::shared_ptr<IFlexprofile>& profile,
                flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>& offset);
  // The tables of every profile of the object, in ascending profile order.
  bool createAllSingleProfilesFB(
      const std::string& address, flatbuffers::FlatBufferBuilder& builder, const std::shared_ptr<IFlexprofile>& profile,
      flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbtypes::AxsStateSingleFlexProfile>>>& offset);

 private:
  [[gnu::visibility("hidden")]] bool resolveProfile(const std::string& address, std::shared_ptr<IFlexprofile>& profile, std::string& name,
                      const ResponseCallback& callback);
};

// The whole flex-profile state of an axis: its basic object's profiles,
// event-condition words and execution information in one table.
class NodeAxsStateFlexprofileObj : public NodeStateBase {
 public:
  static constexpr const char* BFBS = "axsStateFlexProfileObj.bfbs";

  explicit NodeAxsStateFlexprofileObj(IProviderMgr& providerMgr);
  ~NodeAxsStateFlexprofileObj() override = default;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  TypeInformation getTypeInformation() const override;
  bool createFB(const std::string& address, flatbuffers::FlatBufferBuilder& builder,
                const std::shared_ptr<IFlexprofile>& profile, const data::IAxsFlexData& flexData,
                flatbuffers::Offset<fbtypes::AxsStateFlexProfileObj>& offset);

 private:
  // Used only as a table writer: createFB calls its createAllSingleProfilesFB with the outer
  // node's address and builder.
  NodeAxsStateSingleFlexprofile m_singleFlexprofile;
};

}  // namespace motion::sync::provider
