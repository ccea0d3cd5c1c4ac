/*
 * Declares the node for kinematic axes, which can be used in two ways. Requests come in through
 * the overridden handlers, which find the kinematics from the address and answer by callback. Code
 * that already holds the configuration can instead convert the whole axis list, or use the static
 * accessors for a single value of one axis.
 */
#pragma once
// motion/kin/*/cfg/kin-axs/*: the axes of a kinematics with their meaning
// (one of the 16 texts, or the ACS index 0 to 15) and direction ("+" or
// "-"). The whole-kinematics node builds and applies the axis list.

#include <string>

#include "kinCfgAxs_generated.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/motion_constants.h"
#include "provider/nodes/cfg/kin/node_cfg_kin_section.h"

namespace motion::core::provider_new {

class NodeCfgKinAxs : public NodeCfgBase {
 public:
  using Table = motion::core::fbtypes::KinCfgAxs;
  using AxsVector = flatbuffers::Vector<flatbuffers::Offset<Table>>;

  explicit NodeCfgKinAxs(IProviderMgr* providerMgr);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* request, const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  // The result is an offset into builder and has no meaning outside that buffer.
  flatbuffers::Offset<AxsVector> buildFB(flatbuffers::FlatBufferBuilder& builder, cfg::IKinCfg* cfg);
  // On DL_FAILED the callback has been answered; on DL_OK it has not.
  DlResult extractFB(const AxsVector* axes, cfg::IKinCfg* cfg, const ResponseCallback& callback);

  // Empty when the address has no axis part.
  static std::string getKinAxsNameFromAddress(const std::string& address);

  // The getters write value only when they return DL_OK.
  static DlResult getMeaning(const cfg::IKinCfg& cfg, const std::string& address, std::string& value);
  static DlResult setMeaning(cfg::IKinCfg& cfg, const std::string& address, const std::string& value);
  static DlResult getDir(const cfg::IKinCfg& cfg, const std::string& address, std::string& value);
  static DlResult setDir(cfg::IKinCfg& cfg, const std::string& address, const std::string& value);
  static DlResult getACSIndex(const cfg::IKinCfg& cfg, const std::string& address, unsigned char& value);
  static DlResult setACSIndex(cfg::IKinCfg& cfg, const std::string& address, const unsigned char& value);

 private:
  // True does not mean that the values are valid: the caller still has to check meaning and dir
  // when their flags are set.
  bool unpackData(const Variant* data, const ResponseCallback& callback, std::string& name, bool& meaningGiven,
                  cfg::KinAxsMeaning& meaning, bool& dirGiven, cfg::KinAxsDir& dir);
  DlResult createFB(Variant& answer, const Variant* request, const std::string& name, cfg::KinAxsMeaning meaning,
                    cfg::KinAxsDir dir, const ResponseCallback& callback);

  // The acsIndex of a table that gives none.
  const std::uint8_t m_acsIndexNotGiven = 255;
};

}  // namespace motion::core::provider_new
