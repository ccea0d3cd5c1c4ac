/*
 * Stands in for a live data layer: tests describe nodes, and the code under test queries them
 * through the ordinary client interface. A node's metadata starts as a chained description, is
 * serialized into a Variant and is stored under its address, next to separate read and browse
 * answers. The three request methods count the address first and then share one lookup, so a test
 * can check what was answered as well as how often it was asked. The tree is filled before the
 * client is handed on by pointer, and the client has to stay alive while it is in use.
 */
#pragma once

// A client that serves a node tree from maps and counts every request, and
// builders of node metadata; for the compliance tests and benchmark.

#include <flatbuffers/flatbuffers.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comm/datalayer/compliance_checker.h"
#include "support/refusing_client.h"
#include "metadata_generated.h"

namespace comm::datalayer {

// The checker's walk over a client of the test's own.
struct ComplianceCheckerTestAccess {
  static void check(ComplianceChecker& checker, IClient* client, const std::string& start) {
    checker.checkClient(client, start);
  }
  static void setMaxDepth(ComplianceChecker& checker, size_t depth) { checker.m_maxDepth = depth; }
  static constexpr size_t kDefaultMaxDepth = ComplianceChecker::kDefaultMaxDepth;
};

}  // namespace comm::datalayer

namespace comm::datalayer::compliance_test {

// Operation flags and the rest of a Metadata table.
struct Md {
  // The defaults describe a readable, browseable Variable with a description, so a test states
  // only what differs. They do not suit each class: a Folder left with them is readable, which
  // rule 401 reports.
  NodeClass nodeClass = NodeClass_Variable;
  bool read = true;
  bool write = false;
  bool create = false;
  bool remove = false;
  bool browse = true;
  std::string description = "a node";
  std::vector<std::pair<std::string, std::string>> references;  // type, target

  Md& cls(NodeClass value) { nodeClass = value; return *this; }
  // Replaces the five flags together, in the order read, write, create, remove, browse: ops(true,
  // false, true, false, true) is readable, createable and browseable only.
  Md& ops(bool r, bool w, bool c, bool d, bool b) {
    read = r; write = w; create = c; remove = d; browse = b;
    return *this;
  }
  Md& ref(const std::string& type, const std::string& target) {
    references.emplace_back(type, target);
    return *this;
  }
  Md& desc(const std::string& text) { description = text; return *this; }
};

inline Variant metadataValue(const Md& md) {
  flatbuffers::FlatBufferBuilder builder;
  const auto operations = CreateAllowedOperations(builder, md.read, md.write, md.create, md.remove, md.browse);
  std::vector<flatbuffers::Offset<Reference>> references;
  for (const auto& [type, target] : md.references) {
    references.push_back(CreateReference(builder, builder.CreateString(type), builder.CreateString(target)));
  }
  const auto description = builder.CreateString(md.description);
  const auto url = builder.CreateString("");
  // Without references the offset stays null and the field is left out, so readers meet an absent
  // vector, not an empty one.
  const auto refs = references.empty() ? 0 : builder.CreateVector(references);
  // Strings, vectors and the operations table must be finished before this point, because a
  // FlatBufferBuilder cannot build one object inside another.
  MetadataBuilder table(builder);
  table.add_nodeClass(md.nodeClass);
  table.add_operations(operations);
  table.add_description(description);
  table.add_descriptionUrl(url);
  if (!refs.IsNull()) table.add_references(refs);
  builder.Finish(table.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// A file that cannot be opened gives an empty string and no error.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Variant flatbuffersValue(const std::string& bytes) {
  Variant value;
  value.setFlatbuffers(bytes.data(), bytes.size());
  return value;
}

inline Variant stringsValue(const std::vector<std::string>& names) {
  Variant value;
  value.setValue(names);
  return value;
}

// Serves read, browse and metadata per address; an address without an
// entry answers DL_INVALID_ADDRESS. Counts every request per address.
class TreeClient : public test_support::RefusingClient {
 public:
  using RefusingClient::readSync;
  // Starts out as a failure, so a node given only metadata still refuses read and browse until
  // those are set too.
  struct Answer {
    DlResult result = DL_INVALID_ADDRESS;
    Variant value;
  };
  struct Node {
    Answer read;
    Answer browse;
    Answer metadata;
  };

  TreeClient& meta(const std::string& address, const Md& md) { return metaValue(address, metadataValue(md)); }
  TreeClient& metaValue(const std::string& address, Variant value, DlResult result = DL_OK) {
    m_nodes[address].metadata = {result, std::move(value)};
    return *this;
  }
  TreeClient& value(const std::string& address, Variant value, DlResult result = DL_OK) {
    m_nodes[address].read = {result, std::move(value)};
    return *this;
  }
  TreeClient& kids(const std::string& address, const std::vector<std::string>& names) {
    m_nodes[address].browse = {DL_OK, stringsValue(names)};
    return *this;
  }
  TreeClient& browseValue(const std::string& address, Variant value, DlResult result = DL_OK) {
    m_nodes[address].browse = {result, std::move(value)};
    return *this;
  }

  std::map<std::string, int> reads;
  std::map<std::string, int> browses;
  std::map<std::string, int> metadatas;
  bool connected = true;

  DlResult readSync(const std::string& address, Variant* data, const std::string&) override {
    ++reads[address];
    return answer(address, &Node::read, data);
  }
  DlResult browseSync(const std::string& address, Variant* data, const std::string&) override {
    ++browses[address];
    return answer(address, &Node::browse, data);
  }
  DlResult metadataSync(const std::string& address, Variant* data, const std::string&) override {
    ++metadatas[address];
    return answer(address, &Node::metadata, data);
  }
  bool isConnected() const override { return connected; }

 private:
  // The member pointer picks which of the three answers to serve. An unknown address leaves *data
  // untouched, while a known one overwrites it even when the stored result is a failure: a node
  // with metadata only answers a read with DL_INVALID_ADDRESS and a default Variant.
  DlResult answer(const std::string& address, Answer Node::*kind, Variant* data) {
    const auto found = m_nodes.find(address);
    if (found == m_nodes.end()) return DL_INVALID_ADDRESS;
    const Answer& answer = found->second.*kind;
    if (data != nullptr) *data = answer.value;
    return answer.result;
  }

  std::map<std::string, Node> m_nodes;
};

}  // namespace comm::datalayer::compliance_test
