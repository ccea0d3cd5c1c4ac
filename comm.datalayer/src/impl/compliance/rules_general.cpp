// Rules for nodes of every class: metadata, names, type references and
// event types.

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/schema_compare.h"
#include "rules.h"
#include "util.h"

namespace comm::datalayer {

namespace rules {

// Checks rules that hold for a node whatever its class: that metadata exists and can be decoded,
// that the name uses allowed characters, that referenced types exist and can be reached, and that
// event types are well placed. A check fetches what it needs for an address from the cache, so
// rules pass no results to each other. NodeClass_Node as the argument of getMetadataFB accepts
// metadata of any class; on null the later rules return quietly, since Rule 3 reports that case.
// Violations go to error(), advice goes to the logger if there is one.
std::string parentOf(const std::string& address) {
  const size_t slash = address.rfind('/');
  return slash == std::string::npos ? std::string() : address.substr(0, slash);
}

// Returns the node's own name: "a/b" gives "b", and an address without a slash is returned whole.
// "a/" gives an empty string, which Rules 10 and 11 have to handle.
std::string lastSegment(const std::string& address) {
  const size_t slash = address.rfind('/');
  return slash == std::string::npos ? address : address.substr(slash + 1);
}

std::string className(NodeClass nodeClass) {
  const auto value = static_cast<int>(nodeClass);
  // The name table is indexed by the enum value, so the range is tested first. A number outside
  // the range is shown as digits instead of reading past the table.
  if (value >= static_cast<int>(NodeClass_MIN) && value <= static_cast<int>(NodeClass_MAX)) {
    return EnumNamesNodeClass()[value];
  }
  return std::to_string(value);
}

}  // namespace rules

namespace {

// Rules 10 and 11 run on every node: the character classes of their
// patterns ("^[A-Za-z0-9\.\-\_]+$" and "[^A-Za-z_]+") tested directly.
bool isLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isNameCharacter(char c) { return isLetterOrUnderscore(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Rules 32 to 38: a reference of the type with a target, and the flag off.
template <bool (AllowedOperations::*flag)() const>
bool referenceWithoutFlag(Cache* cache, const std::string& address, const char* type) {
  CacheEntry* entry = cache->get(address);
  const Metadata* metadata = entry->getMetadataFB(NodeClass_Node);
  // Unreadable metadata is Rule 3's finding; returning false keeps one cause from being reported
  // again by seven rules.
  if (metadata == nullptr) return false;
  if (entry->getMetadataReference(type).empty()) return false;
  return !(metadata->operations()->*flag)();
}

}  // namespace

void Rule00001::check(const std::string& address) {
  // Result codes are failures when negative as a signed number, hence the cast; zero and above
  // count as success.
  if (static_cast<int32_t>(m_cache->get(address)->getMetadataStatus()) < 0) error("metadata does not exist");
}

void Rule00002::check(const std::string& address) {
  const Variant* value = m_cache->get(address)->getMetadata();
  if (value != nullptr && value->getType() != VariantType::FLATBUFFERS) error("metadata is not a flatbuffer");
}

void Rule00003::check(const std::string& address) {
  if (m_cache->get(address)->getMetadataFB(NodeClass_Node) == nullptr) {
    error("metadata is not from type types/datalayer/metadata");
  }
}

void Rule00004::check(const std::string& address) {
  const Metadata* metadata = m_cache->get(address)->getMetadataFB(NodeClass_Node);
  if (metadata == nullptr) return;
  const auto nodeClass = static_cast<int>(metadata->nodeClass());
  if (nodeClass < 0 || nodeClass > static_cast<int>(NodeClass_Program)) return;
  if (metadata->description()->size() == 0 && m_logger != nullptr) {
    m_logger->warning(getID(), "description in metadata is empty");
  }
}

void Rule00005::check(const std::string& address) {
  const Metadata* metadata = m_cache->get(address)->getMetadataFB(NodeClass_Node);
  // NodeClass_Node as an argument means any class, but a node that declares it as its own class
  // has not said what it is.
  if (metadata != nullptr && metadata->nodeClass() == NodeClass_Node) error(getName());
}

void Rule00010::check(const std::string& address) {
  if (address.empty()) return;
  const std::string segment = rules::lastSegment(address);
  // The pattern's plus sign asks for at least one character, so an address such as "a/" with an
  // empty last segment is warned about too.
  bool allowed = !segment.empty();
  for (const char c : segment) allowed = allowed && isNameCharacter(c);
  if (!allowed) {
    if (m_logger != nullptr) m_logger->warning(getID(), "Name did contain not allowed characters");
  }
}

void Rule00011::check(const std::string& address) {
  if (address.empty()) return;
  const std::string segment = rules::lastSegment(address);
  // Rule 10 already warns about an empty name; returning here also keeps segment[0] on a real
  // character.
  if (segment.empty()) return;
  if (!isLetterOrUnderscore(segment[0])) {
    if (m_logger != nullptr) m_logger->warning(getID(), "Name did not start with a letter or underscore");
  }
}

void Rule00030::check(const std::string& address) {
  const Metadata* metadata = m_cache->get(address)->getMetadataFB(NodeClass_Node);
  if (metadata == nullptr || metadata->references() == nullptr) return;
  for (const Reference* reference : *metadata->references()) {
    const std::string target = reference->targetAddress()->str();
    if (static_cast<int32_t>(m_cache->get(target)->getMetadataStatus()) < 0) {
      error("reference of \"" + reference->type()->str() + "\" to \"" + target + "\" does not exist");
    }
  }
}

void Rule00031::check(const std::string& address) {
  const Metadata* metadata = m_cache->get(address)->getMetadataFB(NodeClass_Node);
  if (metadata == nullptr || metadata->references() == nullptr) return;
  const bool isType = metadata->nodeClass() == NodeClass_Type;
  for (const Reference* reference : *metadata->references()) {
    const std::string target = reference->targetAddress()->str();
    // A target without a slash has no parent in the tree that would have to be browsed to find it.
    if (target.empty() || target.find('/') == std::string::npos) continue;
    // "types/a/b" is looked up below "types/a". Whether the target itself exists is the business
    // of Rule 30.
    const std::string parent = rules::parentOf(target);
    const Metadata* parentMetadata = m_cache->get(parent)->getMetadataFB(NodeClass_Node);
    const std::string type = reference->type()->str();
    if (parentMetadata == nullptr) {
      error("parent of reference of \"" + type + "\" to \"" + parent + "\" has no metadata");
    } else if (!parentMetadata->operations()->browse()) {
      std::string text = "reference of \"" + type + "\" to \"" + parent + "\" can't be reached - parent is not browseable";
      if (isType) text += "(types below types are not allowed)";
      error(text);
    }
  }
}

void Rule00032::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::read>(m_cache, address, "readType")) error(getName());
}
void Rule00033::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::read>(m_cache, address, "readInType")) error(getName());
}
void Rule00034::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::read>(m_cache, address, "readOutType")) error(getName());
}
void Rule00035::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::write>(m_cache, address, "writeType")) error(getName());
}
void Rule00036::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::write>(m_cache, address, "writeInType")) error(getName());
}
void Rule00037::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::write>(m_cache, address, "writeOutType")) error(getName());
}
void Rule00038::check(const std::string& address) {
  if (referenceWithoutFlag<&AllowedOperations::create>(m_cache, address, "createType")) error(getName());
}

void Rule00039::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  const Metadata* metadata = entry->getMetadataFB(NodeClass_Node);
  // Methods are exempt: their input and output may be of different types. Without metadata there
  // is no class to decide by.
  if (metadata == nullptr || metadata->nodeClass() == NodeClass_Method) return;
  const std::string read = entry->getMetadataReference("readType");
  const std::string readIn = entry->getMetadataReference("readInType");
  const std::string readOut = entry->getMetadataReference("readOutType");
  const std::string write = entry->getMetadataReference("writeType");
  const std::string writeIn = entry->getMetadataReference("writeInType");
  const std::string writeOut = entry->getMetadataReference("writeOutType");
  // An absent reference agrees with anything, so a node may name just one type. That is why all
  // three pairs are tested: with readType absent, readInType "A" and readOutType "B", the third
  // comparison alone finds the difference. With "A", "A" and "B" the second and third both report.
  const auto differ = [](const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; };
  if (differ(read, readIn)) error("readType != readInType and not a method");
  if (differ(read, readOut)) error("readType != readOutType and not a method");
  if (differ(readIn, readOut)) error("readInType != readOutType and not a method");
  if (differ(write, writeIn)) error("writeType != writeInType and not a method");
  if (differ(write, writeOut)) error("writeType != writeOutType and not a method");
  if (differ(writeIn, writeOut)) error("writeInType != writeOutType and not a method");
}

void Rule00801::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Node) == nullptr) return;
  const std::string target = entry->getMetadataReference("eventType");
  if (target.empty()) return;
  // One reference can list several event types separated by semicolons, and each piece is judged
  // alone: "types/events/a;b" gives one error, for "b".
  for (const std::string& piece : Util::split(target, ";")) {
    if (piece.rfind("types/events/", 0) != 0) {
      error("eventType \"" + piece + "\" does not start with types/events/");
    }
  }
}

void Rule00802::check(const std::string& address) {
  CacheEntry* entry = m_cache->get(address);
  const Metadata* metadata = entry->getMetadataFB(NodeClass_Node);
  if (metadata == nullptr || entry->getMetadataReference("eventType").empty()) return;
  const NodeClass nodeClass = metadata->nodeClass();
  if (nodeClass == NodeClass_Collection || nodeClass == NodeClass_Resource || nodeClass == NodeClass_Folder) return;
  error("eventType not allowed for node class " + rules::className(nodeClass));
}

void Rule00803::check(const std::string& address) {
  if (address.rfind("types/events/", 0) != 0) return;
  CacheEntry* entry = m_cache->get(address);
  if (entry->getMetadataFB(NodeClass_Type) == nullptr) return;
  // An event type is expected to extend the type one level up, so "types/events/a/b" is compared
  // with "types/events/a". If the parent is not a Type, as with a plain folder, there is no base
  // and the rule does not apply.
  CacheEntry* parent = m_cache->get(rules::parentOf(address));
  if (parent->getMetadataFB(NodeClass_Type) == nullptr) return;
  const Variant* own = entry->getRead();
  const Variant* base = parent->getRead();
  // A value that is no schema is left to the Type rules 708 and 709; going on here would unpack
  // foreign bytes.
  if (!rules::isReflectionSchema(own) || !rules::isReflectionSchema(base)) return;
  const auto first = unpackSchema(own->getData(), own->getSize());
  const auto second = unpackSchema(base->getData(), base->getSize());
  if (!first || !second) return;
  SchemaCompare::Options options;
  options.compareNames = false;
  // The node's own schema goes first and the base second. An empty text means no difference was
  // found; otherwise the text itself becomes the error message.
  const std::string text = SchemaCompare::compareSchema(first, second, options);
  if (!text.empty()) error(text);
}

}  // namespace comm::datalayer
