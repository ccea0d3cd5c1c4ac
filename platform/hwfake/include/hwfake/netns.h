// Network namespaces and veth pairs for tests that put real frames on a
// wire: one end stays in the test's namespace, the other lives in a
// namespace of its own, IPv6 off on both so no stray traffic appears.
// Names are unique to the test process; everything is removed again when
// the object goes away, also when the test failed.
#pragma once

#include <string>

namespace hwfake {

// Whether this process may create namespaces and links; why not otherwise.
bool canCreateNetworkNamespaces(std::string* why);

class VethPair {
 public:
  // Creates namespace and pair; check ok() and error() afterwards.
  // hostName, when given, names the end that stays (only unique inside a
  // private namespace, see enterPrivateNetworkNamespace).
  explicit VethPair(const std::string& tag = "ll", const std::string& hostName = "");
  ~VethPair();
  VethPair(const VethPair&) = delete;
  VethPair& operator=(const VethPair&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // The end in the test's own namespace.
  const std::string& hostName() const { return host_; }
  // The end inside the namespace.
  const std::string& peerName() const { return peer_; }
  const std::string& namespaceName() const { return ns_; }

  // Sets the peer end up or down (down leaves the host end without carrier).
  bool setPeerUp(bool up);
  // Sets the host end up or down.
  bool setHostUp(bool up);
  // Runs a shell command inside the namespace; its exit status.
  int runInNamespace(const std::string& command) const;
  // A raw packet socket of all protocols bound to the peer end, non-blocking.
  int openPeerSocket() const;

 private:
  std::string ns_;
  std::string host_;
  std::string peer_;
  std::string error_;
  bool ok_ = false;
};

// Moves the calling thread (and the commands it starts) into a network
// namespace of its own, so fixed interface names cannot collide with other
// tests. Call it on the thread that runs the test, before any VethPair.
bool enterPrivateNetworkNamespace(std::string* why);

// Runs a shell command quietly; its exit status.
int runQuiet(const std::string& command);

}  // namespace hwfake
