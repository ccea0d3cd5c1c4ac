// Rules for nodes of one class each: Variables, Resources, Collections,
// Folders, Methods, Programs and Types.

#include "rules.h"

namespace comm::datalayer {

namespace {

// Checks what nodes of one class may do, mostly by comparing their operation flags with what the
// class allows, and for some rules by looking at the outcome of a read or browse, at child nodes
// or at type references. A check asks the cache for metadata of its class; operationsOf and
// getMetadataFB give null for a node of another class, and the rule then stays silent. Rule 407 is
// the exception and treats null as the violation. The simple flag and request rules are generated
// by two macros, while rules that need loops or two values are written out.
const AllowedOperations* operationsOf(Cache* cache, const std::string& address, NodeClass nodeClass) {
  const Metadata* metadata = cache->get(address)->getMetadataFB(nodeClass);
  return metadata != nullptr ? metadata->operations() : nullptr;
}

// Rules 102 and 200: with read and write allowed, one type for both.
bool typesDiffer(Cache* cache, const std::string& address, NodeClass nodeClass, std::string& read,
                 std::string& write) {
  const AllowedOperations* operations = operationsOf(cache, address, nodeClass);
  // A node that allows just one of the two operations has no pair of types to compare; read and
  // write then stay empty as passed in.
  if (operations == nullptr || !operations->read() || !operations->write()) return false;
  CacheEntry* entry = cache->get(address);
  // A missing reference comes back as an empty string and takes part in the comparison: readType
  // "a" with no writeType differs, while two missing references are equal.
  read = entry->getMetadataReference("readType");
  write = entry->getMetadataReference("writeType");
  return read != write;
}

}  // namespace

// One test of the operation flags of one class.
#define NODEBUS_FLAG_RULE(digits, nodeClass, condition, text)                                   \
  void Rule##digits::check(const std::string& address) {                                        \
    const AllowedOperations* ops = operationsOf(m_cache, address, NodeClass_##nodeClass);        \
    if (ops != nullptr && (condition)) error(text);                                             \
  }

// Each line up to the #undef expands to a complete check method. The condition is an expression
// over ops and is evaluated after the null test, so it can use the flags directly; a true
// condition is the violation, which is why required flags appear negated.
NODEBUS_FLAG_RULE(00100, Variable, !ops->read(), "metadata of variable indicates not readable")
NODEBUS_FLAG_RULE(00103, Variable, ops->create(), "variable must not be createable")
NODEBUS_FLAG_RULE(00104, Variable, ops->delete_(), "variable must not be deleteable")
NODEBUS_FLAG_RULE(00201, Resource, ops->write() && !ops->read(), "Resource is writable but not readable")
NODEBUS_FLAG_RULE(00202, Resource, ops->create(), "Resource must not be createable")
NODEBUS_FLAG_RULE(00300, Collection, ops->write(), "Collection must not be writable (metadata)")
NODEBUS_FLAG_RULE(00301, Collection, ops->delete_(), "Collection must not be deletable (metadata)")
NODEBUS_FLAG_RULE(00302, Collection, !ops->browse(), "Collection must be browseable (metadata)")
NODEBUS_FLAG_RULE(00400, Folder, !ops->browse(), "Folder should be browseable (metadata)")
NODEBUS_FLAG_RULE(00401, Folder, ops->read(), "Folder should not be readable (metadata)")
NODEBUS_FLAG_RULE(00402, Folder, ops->write(), "Folder should not be writable (metadata)")
NODEBUS_FLAG_RULE(00403, Folder, ops->create(), "Folder should not be createable (metadata)")
NODEBUS_FLAG_RULE(00404, Folder, ops->delete_(), "Folder should not be deletable (metadata)")
NODEBUS_FLAG_RULE(00500, Method, ops->create(), "Method must not be createable (metadata)")
NODEBUS_FLAG_RULE(00501, Method, ops->delete_(), "Method must not be deletable (metadata)")
NODEBUS_FLAG_RULE(00502, Method, ops->browse(), "Method must not be browseable (metadata)")
NODEBUS_FLAG_RULE(00503, Method, ops->read() == ops->write(), "Method must not be read or write (metadata)")
NODEBUS_FLAG_RULE(00600, Program, ops->write(), "Method must not be writable (metadata)")
NODEBUS_FLAG_RULE(00601, Program, !ops->create(), "Method must be createable (metadata)")
NODEBUS_FLAG_RULE(00602, Program, ops->delete_(), "Method must not be deletable (metadata)")
NODEBUS_FLAG_RULE(00603, Program, !ops->browse(), "Method must be browseable (metadata)")
NODEBUS_FLAG_RULE(00700, Type, !ops->read(), "Type should be readable (metadata)")
NODEBUS_FLAG_RULE(00701, Type, ops->write(), "Type should not be writeable (metadata)")
NODEBUS_FLAG_RULE(00702, Type, ops->create(), "Type should not be createable (metadata)")
NODEBUS_FLAG_RULE(00703, Type, ops->delete_(), "Type should not be deletable (metadata)")

#undef NODEBUS_FLAG_RULE

// The outcome of a request to the node itself.
#define NODEBUS_REQUEST_RULE(digits, nodeClass, condition, text)                                \
  void Rule##digits::check(const std::string& address) {                                        \
    CacheEntry* entry = m_cache->get(address);                                                   \
    if (entry->getMetadataFB(NodeClass_##nodeClass) != nullptr && (condition)) error(text);      \
  }

NODEBUS_REQUEST_RULE(00101, Variable, static_cast<int32_t>(entry->getReadStatus()) < 0, "variable read returns failure")
NODEBUS_REQUEST_RULE(00405, Folder, static_cast<int32_t>(entry->getReadStatus()) >= 0, "Folder should not be readable (call of read)")
NODEBUS_REQUEST_RULE(00406, Folder, static_cast<int32_t>(entry->getBrowseStatus()) < 0, "Folder should be browseable (call of browse)")
NODEBUS_REQUEST_RULE(00705, Type, static_cast<int32_t>(entry->getReadStatus()) < 0, "Type should be readable (call of read)")

#undef NODEBUS_REQUEST_RULE

void Rule00102::check(const std::string& address) {
  std::string read;
  std::string write;
  if (typesDiffer(m_cache, address, NodeClass_Variable, read, write)) {
    error("Variable read and write type differ (\"" + read + "\" != \"" + write + "\"");
  }
}

void Rule00200::check(const std::string& address) {
  std::string read;
  std::string write;
  if (typesDiffer(m_cache, address, NodeClass_Resource, read, write)) {
    error("Resource read and write type differ (\"" + read + "\" != \"" + write + "\"");
  }
}

void Rule00303::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Collection) == nullptr) return;
  // The browse result holds names relative to the collection, so the full address is built before
  // the cache is asked for a child.
  const std::vector<std::string> names = rules::children(entry->getBrowse());
  NodeClass firstClass = NodeClass_Node;
  std::string firstType;
  for (size_t index = 0; index < names.size(); ++index) {
    CacheEntry* child = m_cache->get(address + "/" + names[index]);
    const Metadata* metadata = child->getMetadataFB(NodeClass_Node);
    if (metadata == nullptr) continue;
    // An absent readType reads as an empty string and counts as a value of its own, so a child
    // without one differs from a child that names a type.
    const std::string readType = child->getMetadataReference("readType");
    if (index == 0) {
      firstClass = metadata->nodeClass();
      firstType = readType;
    }
    // Class and type are judged separately and the loop continues, so a child that differs in both
    // gives two errors, and further deviating children add theirs.
    if (metadata->nodeClass() != firstClass) error("collection childs have different node classes");
    if (readType != firstType) error("collection childs have different readTypes in metadata references");
  }
}

void Rule00407::check(const std::string& address) {
  if (address.find('/') != std::string::npos) return;
  // Null is returned for metadata of another class and for absent metadata alike, so a top-level
  // node without metadata is reported here as well.
  if (m_cache->get(address)->getMetadataFB(NodeClass_Folder) == nullptr) error("Top level must be a folder");
}

void Rule00604::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Program) == nullptr) return;
  for (const std::string& name : rules::children(entry->getBrowse())) {
    const std::string childAddress = address + "/" + name;
    const Metadata* metadata = m_cache->get(childAddress)->getMetadataFB(NodeClass_Node);
    // A child without metadata cannot be classed and is passed over; its absence is the finding of
    // Rule 3 for that child. Resource is the one class a program's children may have, and any
    // other is named in the message.
    if (metadata == nullptr || metadata->nodeClass() == NodeClass_Resource) continue;
    error("Child of program must be resource (child \"" + childAddress + "\" is " +
          rules::className(metadata->nodeClass()) + ")");
  }
}

void Rule00706::check(const std::string& address) {
  if (m_cache->get(address)->getMetadataFB(NodeClass_Type) == nullptr) return;
  if (address.rfind("types", 0) != 0) error("Type is not in type tree");
}

void Rule00707::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Type) == nullptr) return;
  // The reference must match exactly; a Type without a readType yields an empty string and is
  // reported too.
  if (entry->getMetadataReference("readType") != "types/datalayer/reflection") {
    error("Metadata reference readType is not \"types/datalayer/reflection\"");
  }
}

void Rule00708::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Type) == nullptr) return;
  const Variant* value = entry->getRead();
  // A null value means that there is nothing to judge; a failed read of a Type is what Rule 705
  // reports.
  if (value != nullptr && value->getType() != VariantType::FLATBUFFERS) error("Type is not a flatbuffers");
}

void Rule00709::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Type) == nullptr) return;
  const Variant* value = entry->getRead();
  // Rule 708 already reports a value of another kind, so this rule goes on only with a flatbuffer
  // and tells whether it holds a schema. One wrong value thus gives one error, not two.
  if (value == nullptr || value->getType() != VariantType::FLATBUFFERS) return;
  if (!rules::isReflectionSchema(value)) error("Type is not a reflection flatbuffers");
}

}  // namespace comm::datalayer
