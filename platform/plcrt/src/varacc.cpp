// Symbol access: the node tree and types of each application, built from
// its fixture, and the value access with per-user rights.
#include <cstring>

#include "application.h"

namespace plcrt::detail {
namespace {

constexpr RTS_UI64 kVarInfoMagic = 0x504C435641523301ull;  // "PLCVAR3" and 1

// Stored with each handle so that, for instance, a type handle passed as a node is refused.
enum class Kind { Node, Type, Itf };

// Maps the addresses given out as handles to their kind and application. The reference is weak, so
// the table does not keep an unloaded application alive.
struct Handles {
  std::mutex mutex;
  std::map<const void*, std::pair<Kind, std::weak_ptr<App>>> all;
};

Handles& handles() {
  static Handles h;
  return h;
}

// The handle serves only as a key and is not dereferenced. The returned reference keeps the
// application, and with it its nodes, alive while the caller works.
std::shared_ptr<App> lookup(const void* h, Kind kind) {
  if (h == nullptr || h == RTS_INVALID_HANDLE) return nullptr;
  std::lock_guard lock(handles().mutex);
  auto it = handles().all.find(h);
  if (it == handles().all.end() || it->second.first != kind) return nullptr;
  return it->second.second.lock();
}

const char* basicName(int cls) {
  switch (cls) {
    case TC_BOOL: return "BOOL";
    case TC_BYTE: return "BYTE";
    case TC_WORD: return "WORD";
    case TC_DWORD: return "DWORD";
    case TC_LWORD: return "LWORD";
    case TC_SINT: return "SINT";
    case TC_INT: return "INT";
    case TC_DINT: return "DINT";
    case TC_LINT: return "LINT";
    case TC_USINT: return "USINT";
    case TC_UINT: return "UINT";
    case TC_UDINT: return "UDINT";
    case TC_ULINT: return "ULINT";
    case TC_REAL: return "REAL";
    case TC_LREAL: return "LREAL";
    case TC_STRING: return "STRING";
    case TC_WSTRING: return "WSTRING";
    case TC_TIME: return "TIME";
    case TC_DATE: return "DATE";
    case TC_DATEANDTIME: return "DT";
    case TC_TIMEOFDAY: return "TOD";
    case TC_POINTER: return "POINTER";
    case TC_LTIME: return "LTIME";
    case TC_BIT: return "BIT";
    case TC_LDATE: return "LDATE";
    case TC_LDATEANDTIME: return "LDT";
    case TC_LTIMEOFDAY: return "LTOD";
    default: return "";
  }
}

// Nodes are allocated singly, so pointers between them stay valid when the vector grows.
Node* newNode(std::vector<std::unique_ptr<Node>>& store) {
  store.push_back(std::make_unique<Node>());
  return store.back().get();
}
Node* newNode(App& app) { return newNode(app.nodes); }

// Returns the one node for a type name, creating it and the types it refers to on first use. A
// name that typeSize cannot resolve gives null.
TypeNode* typeOf(App& app, const std::string& name) {
  if (auto it = app.typeByName.find(name); it != app.typeByName.end()) return it->second;
  size_t size = 0;
  int cls = TC_NONE;
  if (!typeSize(name, app.cfg.types, size, cls)) return nullptr;
  app.typeNodes.push_back(std::make_unique<TypeNode>());
  // The pointer remains good although the recursive calls below append further types, because only
  // the vector's owning pointers move.
  TypeNode* t = app.typeNodes.back().get();
  t->name = name;
  t->size = size;
  t->typeClass = cls;
  for (auto& cfg : app.cfg.types) {
    if (cfg.name != name) continue;
    t->user = true;
    t->pouClass = cfg.pouClass;
    t->attributes = cfg.attributes;
    // The node takes the class of the enumeration's base type, and isEnum records what it really
    // is.
    if (cfg.typeClass == TC_ENUM) {
      t->isEnum = true;
      t->typeClass = cfg.baseClass;
      // The value names point into the configuration, which must stay unchanged as long as the
      // type exists.
      for (auto& [n, v] : cfg.values) t->values.push_back(PlcEnumValue{n.c_str(), v});
    } else if (cfg.typeClass == TC_ARRAY) {
      t->named = false;  // ARRAY[..] OF x has no name of its own
      t->element = typeOf(app, cfg.element);
      for (auto& [lo, hi] : cfg.ranges) t->ranges.push_back(PlcArrayRange{lo, hi});
      // These ranges are only shown to clients; element addresses are computed from the true ones.
      for (auto& [lo, hi] : cfg.reportedRanges) t->reportedRanges.push_back(PlcArrayRange{lo, hi});
      t->reportedDimensions = cfg.reportedDimensions;
    } else {
      if (!cfg.extends.empty()) t->base = typeOf(app, cfg.extends);
      for (auto& m : cfg.members) {
        // Members of a type are templates: they have no parent and no storage. addInstanceMembers
        // copies them for each variable.
        Node* n = newNode(app);
        n->name = m.name;
        n->instance = false;
        n->type = typeOf(app, m.type);
        // Clients see the reported offset if one is configured, while memberOffset keeps the true
        // one for the layout of instances.
        n->clientOffset = m.hasReportedOffset ? m.reportedOffset : m.offset;
        n->memberOffset = m.offset;
        n->size = m.hasReportedSize ? m.reportedSize : n->type->size;
        n->flags = m.flags;
        t->members.push_back(n);
      }
    }
  }
  app.typeByName[name] = t;
  return t;
}

// Gives a structured variable its own copy of the member nodes, at every depth. Offsets add up: a
// variable at 100 with a member at 8 that has a member at 4 yields 108 and 112. It stops at
// arrays, whose elements are made on demand by elementOf.
void addInstanceMembers(std::vector<std::unique_ptr<Node>>& store, Node* parent) {
  if (parent->type == nullptr || parent->type->typeClass != TC_USERDEF) return;
  for (Node* m : parent->type->members) {
    Node* n = newNode(store);
    n->name = m->name;
    n->parent = parent;
    n->type = m->type;
    n->area = parent->area;
    // Instances keep the true layout; only what is reported may differ.
    n->offset = parent->offset + m->memberOffset;
    // Relative to the parent and possibly only a reported value, unlike offset, which counts from
    // the start of the area.
    n->clientOffset = m->clientOffset;
    n->size = m->type->size;
    n->flags = m->flags;
    // Members share the symbol of their variable, so its access rights apply to them too.
    n->symbol = parent->symbol;
    parent->children.push_back(n);
    addInstanceMembers(store, n);
  }
}

// One index of an element path as the symbol access reads it: optional
// blanks, an optional sign, decimal digits, optional blanks; 32 bits.
bool parseIndex(const std::string& text, RTS_I32& value) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  // Digits must follow the sign directly: "-1" is read, "- 1" is not.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  int64_t v = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    v = v * 10 + (text[at] - '0');
    // Allows one more than INT32_MAX so that -2147483648 can be read. Testing after each digit
    // also keeps v far from overflowing.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  while (at < text.size() && text[at] == ' ') ++at;
  if (at != text.size()) return false;
  if (negative) v = -v;
  // Now that the sign is known, a positive 2147483648 is rejected.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<RTS_I32>(v);
  return true;
}

// The element of an array node at the given indices, one per dimension,
// each within its range; made and registered on first use.
Node* elementOf(App& app, Node* array, const std::vector<RTS_I32>& indices, RTS_RESULT& result) {
  const TypeNode* t = array->type;
  if (t == nullptr || t->element == nullptr || indices.size() != t->ranges.size()) {
    result = ERR_NO_OBJECT;
    return nullptr;
  }
  // The last index varies fastest. For ranges 1..2 and -1..3, the indices 2 and 0 give 1, then 1 *
  // 5 + 1 = 6; with elements of 4 bytes that is byte 24 of the array.
  size_t linear = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    const PlcArrayRange& r = t->ranges[i];
    if (indices[i] < r.lower || indices[i] > r.upper) {
      result = ERR_NO_OBJECT;
      return nullptr;
    }
    // Computed in 64 bits, because the span between two 32-bit bounds may not fit in 32.
    const auto extent = static_cast<size_t>(static_cast<int64_t>(r.upper) - r.lower + 1);
    linear = linear * extent + static_cast<size_t>(static_cast<int64_t>(indices[i]) - r.lower);
  }
  // Held from the search to the insertion, so two threads asking for the same element get one
  // node.
  std::lock_guard lock(app.elementMutex);
  // The array node is part of the key, since equal indices occur in different arrays.
  const auto key = std::make_pair(static_cast<const Node*>(array), indices);
  if (auto it = app.elementByIndex.find(key); it != app.elementByIndex.end()) return it->second;
  // Element nodes stay once made, so their number is capped. When the cap is reached, elements
  // already made can still be found.
  if (app.elementNodes.size() >= App::kMaxElementNodes) {
    result = ERR_NOMEMORY;
    return nullptr;
  }
  // Marks where the new nodes begin: the element and any members added below are registered from
  // here on.
  const size_t first = app.elementNodes.size();
  Node* e = newNode(app.elementNodes);
  std::string text;
  // The name is rebuilt from the parsed numbers, so "m[ 2, +1]" is called "m[2,1]".
  for (RTS_I32 i : indices) text += (text.empty() ? "" : ",") + std::to_string(i);
  e->name = array->name + "[" + text + "]";
  e->parent = array;
  e->type = t->element;
  e->instance = array->instance;
  e->area = array->area;
  e->size = t->element->size;
  // Counted from the start of the array, whereas offset includes the array's own place in its
  // area.
  e->clientOffset = linear * e->size;
  e->offset = array->offset + e->clientOffset;
  e->memberOffset = array->memberOffset + e->clientOffset;
  e->symbol = array->symbol;
  addInstanceMembers(app.elementNodes, e);
  app.elementByIndex.emplace(key, e);
  // Taken after elementMutex, the same order as in unregisterHandles; the opposite order could
  // deadlock.
  std::lock_guard handlesLock(handles().mutex);
  // Handles of nodes of an application no longer registered stay unknown.
  auto& all = handles().all;
  if (auto it = all.find(&app.itf); it != all.end()) {
    const auto owner = it->second.second;
    for (size_t i = first; i < app.elementNodes.size(); ++i) all[app.elementNodes[i].get()] = {Kind::Node, owner};
  }
  return e;
}

// One dot-separated part of a path: a child's name, then for arrays any
// number of bracketed index lists ("x[1]", "m[2,-1]", "rows[3][4]").
Node* resolvePart(App& app, Node* parent, const std::string& part, RTS_RESULT& result) {
  // Preset so that a null return for a bad name or a malformed index already carries its reason;
  // elementOf may replace it with ERR_NOMEMORY.
  result = ERR_NO_OBJECT;
  const size_t open = part.find('[');
  Node* n = nullptr;
  // Compares the part up to the first bracket. Without a bracket, open is npos and the whole part
  // must match.
  for (Node* c : parent->children)
    if (c->name.compare(0, std::string::npos, part, 0, open) == 0) {
      n = c;
      break;
    }
  if (n == nullptr || open == std::string::npos) return n;
  size_t at = open;
  while (at < part.size()) {
    // After a closing bracket only another list may follow, so "x[1]y" is refused.
    if (part[at] != '[') return nullptr;
    const size_t close = part.find(']', at);
    if (close == std::string::npos) return nullptr;
    std::vector<RTS_I32> indices;
    size_t from = at + 1;
    for (;;) {
      const size_t comma = part.find(',', from);
      // A comma behind the closing bracket belongs to a later list and must not end this index.
      const size_t end = comma == std::string::npos || comma > close ? close : comma;
      RTS_I32 index = 0;
      if (!parseIndex(part.substr(from, end - from), index)) return nullptr;
      indices.push_back(index);
      if (end == close) break;
      from = end + 1;
    }
    // Each list steps one level down: "rows[3][4]" takes element 3 of rows, then element 4 of that
    // array.
    n = elementOf(app, n, indices, result);
    if (n == nullptr) return nullptr;
    at = close + 1;
  }
  result = ERR_OK;
  return n;
}

Node* child(Node* parent, const std::string& name) {
  for (Node* c : parent->children)
    if (c->name == name) return c;
  return nullptr;
}

// An entry for the user replaces the symbol's general access instead of adding to it: a user
// listed with read alone cannot write, even if everyone else can. Without a user, or once the
// session has ended, the general access applies.
RTS_UI32 rightsOf(const Node* n, RTS_UINTPTR user) {
  if (n->symbol == nullptr) return PLC_ACCESS_READ;  // folders
  const SymbolSpec& s = *n->symbol;
  std::string name;
  if (user != 0 && sessionUser(user, name))
    if (auto it = s.userAccess.find(name); it != s.userAccess.end()) return it->second;
  return s.access;
}

// Checks the handles of a call; answers the node's application.
RTS_RESULT checkNode(RTS_HANDLE itf, RTS_HANDLE node, std::shared_ptr<App>& app, Node*& n) {
  // Both handles must lead to the same application, so a node cannot be used through another one's
  // interface. The caller's app keeps n alive, and n is set only on ERR_OK.
  app = lookup(itf, Kind::Itf);
  if (!app) return ERR_INVALID_HANDLE;
  auto owner = lookup(node, Kind::Node);
  if (owner != app) return ERR_INVALID_HANDLE;
  n = static_cast<Node*>(node);
  return ERR_OK;
}

// The counterpart of checkNode for type handles; t is likewise set only on ERR_OK.
RTS_RESULT checkType(RTS_HANDLE itf, RTS_HANDLE type, std::shared_ptr<App>& app, TypeNode*& t) {
  app = lookup(itf, Kind::Itf);
  if (!app) return ERR_INVALID_HANDLE;
  if (lookup(type, Kind::Type) != app) return ERR_INVALID_HANDLE;
  t = static_cast<TypeNode*>(type);
  return ERR_OK;
}

// The mark is written by IecVarAccInitVarInfo2 and wiped by IecVarAccExitVarInfo, so a structure
// used before or after that is refused.
bool validVarInfo(const PlcVarInfo* v) { return v != nullptr && v->ulMagic == kVarInfoMagic; }

}  // namespace

// Builds types and nodes before any handle is registered. On failure it returns at once with the
// reason in why, leaving the tree partly built.
RTS_RESULT buildSymbols(App& app, std::string& why) {
  app.itf.app = &app;
  app.root = newNode(app);
  app.root->name = app.cfg.name;
  // Keeps the order of the configuration, which is the index order of IecVarAccGetTypeNodeByIndex.
  for (auto& t : app.cfg.types) app.userTypes.push_back(typeOf(app, t.name));
  // Splits each path at its dots: "Plant.Motor.Speed" makes the folders Plant and Motor, or reuses
  // them, and the variable Speed below.
  for (auto& s : app.cfg.symbols) {
    Node* parent = app.root;
    size_t from = 0;
    for (;;) {
      size_t dot = s.path.find('.', from);
      if (dot == std::string::npos) break;
      std::string part = s.path.substr(from, dot - from);
      Node* folder = child(parent, part);
      if (folder == nullptr) {
        folder = newNode(app);
        folder->name = part;
        folder->parent = parent;
        parent->children.push_back(folder);
      } else if (folder->type != nullptr) {
        why = app.cfg.file + ": symbol '" + s.path + "': '" + part + "' is a variable, not a folder";
        return ERR_PARAMETER;
      }
      parent = folder;
      from = dot + 1;
    }
    std::string leaf = s.path.substr(from);
    if (child(parent, leaf) != nullptr) {
      why = app.cfg.file + ": symbol '" + s.path + "': a folder of that name exists";
      return ERR_PARAMETER;
    }
    Node* n = newNode(app);
    n->name = leaf;
    n->parent = parent;
    n->type = typeOf(app, s.type);
    n->area = s.area;
    n->offset = s.offset;
    n->clientOffset = s.offset;
    n->size = s.size;
    // Points into the configuration, so its symbol list must not change once the tree is built.
    n->symbol = &s;
    if (!s.comment.empty()) n->attributes.push_back("''NORMAL__COMMENT:=" + s.comment);
    // An attribute without a value is listed by its key alone, otherwise as key:=value.
    for (auto& [k, v] : s.attributes) n->attributes.push_back(v ? k + ":=" + *v : k);
    n->flags = s.flags;
    if (s.method) {
      std::string text;
      // Resolved while loading, so a function that cannot be found stops the load and not a later
      // call.
      if (RTS_RESULT r = findExternal(s.callName, s.callSignature, s.callVersion, n->call, text); r != ERR_OK) {
        why = app.cfg.file + ": symbol '" + s.path + "': " + text;
        return r;
      }
    }
    parent->children.push_back(n);
    addInstanceMembers(app.nodes, n);
  }
  return ERR_OK;
}

// Makes the tree reachable for clients and therefore comes after buildSymbols. Element nodes are
// missing here because elementOf registers them as they are made.
void registerHandles(const std::shared_ptr<App>& app) {
  std::lock_guard lock(handles().mutex);
  auto& all = handles().all;
  all[&app->itf] = {Kind::Itf, app};
  for (auto& n : app->nodes) all[n.get()] = {Kind::Node, app};
  for (auto& t : app->typeNodes) all[t.get()] = {Kind::Type, app};
}

void unregisterHandles(const App& app) {
  // Waits for an elementOf in progress. A later one no longer finds the interface in the table and
  // so registers nothing.
  std::lock_guard elements(app.elementMutex);
  std::lock_guard lock(handles().mutex);
  auto& all = handles().all;
  // Removing the entries makes old handles unknown, even while another reference still holds the
  // application.
  all.erase(&app.itf);
  for (auto& n : app.nodes) all.erase(n.get());
  for (auto& n : app.elementNodes) all.erase(n.get());
  for (auto& t : app.typeNodes) all.erase(t.get());
}

}  // namespace plcrt::detail

using namespace plcrt::detail;

extern "C" {

// The handle may be 0 for no user, a login session or a node. The size must match exactly, which
// catches a caller built with another layout.
RTS_RESULT IecVarAccInitVarInfo2(PlcVarInfo* pVarInfo, RTS_SIZE size, RTS_UINTPTR handle) {
  if (pVarInfo == nullptr || size != PLC_VARINFO_SIZE) return ERR_PARAMETER;
  std::string user;
  bool isUser = handle != 0 && sessionUser(handle, user);
  // Sessions are tried first; a value that is neither session nor node leaves the structure
  // untouched.
  bool isNode = handle != 0 && !isUser && lookup(reinterpret_cast<void*>(handle), Kind::Node) != nullptr;
  if (handle != 0 && !isUser && !isNode) return ERR_INVALID_HANDLE;
  std::memset(pVarInfo, 0, sizeof *pVarInfo);
  pVarInfo->ulMagic = kVarInfoMagic;
  pVarInfo->hUser = isUser ? handle : 0;
  pVarInfo->hNode = isNode ? reinterpret_cast<RTS_HANDLE>(handle) : RTS_INVALID_HANDLE;
  pVarInfo->hSymItf = RTS_INVALID_HANDLE;
  return ERR_OK;
}

RTS_RESULT IecVarAccExitVarInfo(PlcVarInfo* pVarInfo) {
  if (!validVarInfo(pVarInfo)) return ERR_PARAMETER;
  // Clearing the mark makes a second exit fail with ERR_PARAMETER.
  std::memset(pVarInfo, 0, sizeof *pVarInfo);
  return ERR_OK;
}

RTS_HANDLE IecVarAccGetFirstInterface(RTS_RESULT* pResult) {
  auto list = allApps();
  if (list.empty()) {
    setResult(pResult, ERR_END_OF_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  setResult(pResult, ERR_OK);
  return &list.front()->itf;
}

// Works on the present list of applications: if the previous one was unloaded, the walk ends with
// ERR_INVALID_HANDLE and must start again.
RTS_HANDLE IecVarAccGetNextInterface(RTS_HANDLE hPrev, RTS_RESULT* pResult) {
  auto list = allApps();
  for (size_t i = 0; i < list.size(); ++i)
    if (&list[i]->itf == hPrev) {
      if (i + 1 < list.size()) {
        setResult(pResult, ERR_OK);
        return &list[i + 1]->itf;
      }
      setResult(pResult, ERR_END_OF_OBJECT);
      return RTS_INVALID_HANDLE;
    }
  setResult(pResult, ERR_INVALID_HANDLE);
  return RTS_INVALID_HANDLE;
}

RTS_RESULT IecVarAccGetApplicationName(RTS_HANDLE hSymItf, char* name, RTS_SIZE size) {
  auto app = lookup(hSymItf, Kind::Itf);
  if (!app) return ERR_INVALID_HANDLE;
  if (name == nullptr || size == 0) return ERR_PARAMETER;
  size_t n = strlen(app->record.szName);
  // The terminating zero counts: a name of 5 characters needs a buffer of 6. Nothing is written if
  // it does not fit.
  if (n + 1 > size) return ERR_BUFFERSIZE;
  std::memcpy(name, app->record.szName, n + 1);
  return ERR_OK;
}

// Resolves a path from the application's name down, one part between dots at a time. The name
// alone gives the root node. The outputs are set only when the whole path was found.
RTS_HANDLE IecVarAccGetNode3(const char* path, RTS_HANDLE* phSymItf, PlcVarInfo* pVarInfo, RTS_RESULT* pResult) {
  long len = checkedLength(path, 1023);
  if (len <= 0 || phSymItf == nullptr || !validVarInfo(pVarInfo)) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  std::string p(path);
  auto dot = p.find('.');
  // Without a dot the substring is the whole path, and the loop below is not entered.
  auto app = findAppByName(p.substr(0, dot));
  if (!app) {
    setResult(pResult, ERR_NO_OBJECT);
    return RTS_INVALID_HANDLE;
  }
  Node* n = app->root;
  while (dot != std::string::npos) {
    size_t from = dot + 1;
    dot = p.find('.', from);
    RTS_RESULT r = ERR_NO_OBJECT;
    n = resolvePart(*app, n, p.substr(from, dot == std::string::npos ? std::string::npos : dot - from), r);
    if (n == nullptr) {
      setResult(pResult, r);
      return RTS_INVALID_HANDLE;
    }
  }
  *phSymItf = &app->itf;
  pVarInfo->hNode = n;
  pVarInfo->hSymItf = &app->itf;
  // The rights at this moment, for the client's information; reading and writing determine them
  // anew.
  pVarInfo->ulAccessRights = rightsOf(n, pVarInfo->hUser);
  setResult(pResult, ERR_OK);
  return n;
}

RTS_HANDLE IecVarAccBrowseDown3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, int flags, RTS_RESULT* pResult) {
  (void)flags;
  std::shared_ptr<App> app;
  Node* n;
  if (RTS_RESULT r = checkNode(hSymItf, hNode, app, n); r != ERR_OK || !validVarInfo(pVarInfo)) {
    setResult(pResult, r != ERR_OK ? r : ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  // An array answers ERR_FAILED here even if elements exist, because these are reached by path and
  // are not entered as children.
  if (n->children.empty()) {
    setResult(pResult, ERR_FAILED);
    return RTS_INVALID_HANDLE;
  }
  setResult(pResult, ERR_OK);
  return n->children.front();
}

RTS_HANDLE IecVarAccBrowseGetNext3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, int flags, RTS_RESULT* pResult) {
  (void)flags;
  std::shared_ptr<App> app;
  Node* n;
  if (RTS_RESULT r = checkNode(hSymItf, hNode, app, n); r != ERR_OK || !validVarInfo(pVarInfo)) {
    setResult(pResult, r != ERR_OK ? r : ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  // The root and the members of a type have no parent, and an array element is not in its parent's
  // list, so for these the walk ends here.
  if (n->parent != nullptr) {
    auto& siblings = n->parent->children;
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
      if (siblings[i] == n) {
        setResult(pResult, ERR_OK);
        return siblings[i + 1];
      }
  }
  setResult(pResult, ERR_FAILED);
  return RTS_INVALID_HANDLE;
}

// The text belongs to the node and lasts as long as the application.
char* IecVarAccGetNodeName(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  setResult(pResult, r);
  return r == ERR_OK ? n->name.data() : nullptr;
}

RTS_UI32 IecVarAccGetNodeFlags(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  setResult(pResult, r);
  return r == ERR_OK ? n->flags : 0;
}

RTS_UI32 IecVarAccGetNodeType(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  setResult(pResult, r);
  // 0 stands for a variable as well as for a failed call; the result code tells them apart.
  return r == ERR_OK && n->type == nullptr ? PLC_NODE_TYPE_FOLDER : 0;
}

RTS_UI32 IecVarAccGetAccessRights2(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, int flags, RTS_RESULT* pResult) {
  (void)flags;
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  // Tested only after the handles, so a bad handle is the error reported first.
  if (r == ERR_OK && !validVarInfo(pVarInfo)) r = ERR_PARAMETER;
  setResult(pResult, r);
  return r == ERR_OK ? rightsOf(n, pVarInfo->hUser) : 0;
}

RTS_UI16 IecVarAccGetNumOfAttributes(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  setResult(pResult, r);
  return r == ERR_OK ? static_cast<RTS_UI16>(n->attributes.size()) : 0;
}

char* IecVarAccGetAttributeByIndex(RTS_HANDLE hSymItf, RTS_HANDLE hNode, int index, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  if (r == ERR_OK && (index < 0 || static_cast<size_t>(index) >= n->attributes.size())) r = ERR_OUT_OF_LIMITS;
  setResult(pResult, r);
  return r == ERR_OK ? n->attributes[static_cast<size_t>(index)].data() : nullptr;
}

// For a member of a type this may be a configured reported size; for a variable it is the true
// one.
RTS_SIZE IecVarAccGetSize(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  setResult(pResult, r);
  return r == ERR_OK ? n->size : 0;
}

RTS_SIZE IecVarAccGetNativeSize(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  if (r == ERR_OK && !validVarInfo(pVarInfo)) r = ERR_PARAMETER;
  setResult(pResult, r);
  return r == ERR_OK ? n->size : 0;
}

// For a member this counts from its structure, for an element from its array, and for a symbol
// from its area.
RTS_SIZE IecVarAccGetClientOffset(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  setResult(pResult, r);
  return r == ERR_OK ? n->clientOffset : 0;
}

void* IecVarAccGetAddress3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  if (r == ERR_OK && !validVarInfo(pVarInfo)) r = ERR_PARAMETER;
  // Folders and members of types have no storage, hence no address.
  if (r == ERR_OK && (n->type == nullptr || !n->instance)) r = ERR_NOT_SUPPORTED;
  setResult(pResult, r);
  return r == ERR_OK ? app->areas[n->area].data + n->offset : nullptr;
}

RTS_HANDLE IecVarAccGetTypeNode3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, RTS_RESULT* pResult) {
  if (!validVarInfo(pVarInfo)) {
    setResult(pResult, ERR_PARAMETER);
    return RTS_INVALID_HANDLE;
  }
  return IecVarAccGetTypeNode(hSymItf, hNode, pResult);
}

RTS_HANDLE IecVarAccGetTypeNode(RTS_HANDLE hSymItf, RTS_HANDLE hNode, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  // A folder is a valid node but has no type to return.
  if (r == ERR_OK && n->type == nullptr) r = ERR_NO_OBJECT;
  setResult(pResult, r);
  return r == ERR_OK ? static_cast<RTS_HANDLE>(n->type) : RTS_INVALID_HANDLE;
}

// Describes a type and, on request, lists its members. A caller can ask first without a member
// array to learn the count, then again with one of that size.
RTS_RESULT IecVarAccGetTypeDesc(RTS_HANDLE hSymItf, RTS_HANDLE hType, PlcTypeDesc* pTypeDesc) {
  std::shared_ptr<App> app;
  TypeNode* t;
  if (RTS_RESULT r = checkType(hSymItf, hType, app, t); r != ERR_OK) return r;
  if (pTypeDesc == nullptr) return ERR_PARAMETER;
  // The array and its capacity are inputs inside the structure about to be cleared, so they are
  // saved first.
  RTS_HANDLE* members = t->typeClass == TC_USERDEF ? pTypeDesc->u.userdef.phMembers : nullptr;
  RTS_UI32 capacity = members != nullptr ? pTypeDesc->u.userdef.numMembers : 0;
  std::memset(pTypeDesc, 0, sizeof *pTypeDesc);
  // An enumeration appears with its base class here, while IecVarAccGetTypeClassFromType answers
  // TC_ENUM for it.
  pTypeDesc->typeClass = t->element != nullptr ? TC_ARRAY : t->typeClass;
  pTypeDesc->pouClass = t->pouClass;
  pTypeDesc->size = t->size;
  pTypeDesc->size2 = t->size;
  pTypeDesc->pszName = t->named ? t->name.c_str() : nullptr;
  if (t->element != nullptr) {
    pTypeDesc->u.array.hElementType = t->element;
    const auto& ranges = t->reportedRanges.empty() ? t->ranges : t->reportedRanges;
    // A reported count of 0 or more overrides the number of ranges, so the two can differ on
    // purpose.
    pTypeDesc->u.array.dimensions =
        t->reportedDimensions >= 0 ? t->reportedDimensions : static_cast<RTS_I32>(ranges.size());
    // The descriptor is filled with at most three ranges.
    for (size_t i = 0; i < ranges.size() && i < 3; ++i) pTypeDesc->u.array.ranges[i] = ranges[i];
  } else if (t->isEnum) {
    pTypeDesc->u.enumeration.baseTypeClass = t->typeClass;
    pTypeDesc->u.enumeration.numValues = static_cast<RTS_UI16>(t->values.size());
  } else if (t->typeClass == TC_USERDEF) {
    // Always the full number, even if the array was too small: with 5 members and room for 2, two
    // handles are written and 5 is reported.
    pTypeDesc->u.userdef.numMembers = static_cast<RTS_UI32>(t->members.size());
    pTypeDesc->u.userdef.phMembers = members;
    for (RTS_UI32 i = 0; members != nullptr && i < capacity && i < t->members.size(); ++i) members[i] = t->members[i];
  }
  return ERR_OK;
}

RTS_I32 IecVarAccGetTypeClassFromType(RTS_HANDLE hSymItf, RTS_HANDLE hType, int flags, RTS_RESULT* pResult) {
  (void)flags;
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  setResult(pResult, r);
  if (r != ERR_OK) return TC_NONE;
  if (t->isEnum) return TC_ENUM;
  return t->element != nullptr ? TC_ARRAY : t->typeClass;
}

char* IecVarAccGetTypeName(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  // Array types have no name of their own and are refused.
  if (r == ERR_OK && !t->named) r = ERR_NOT_SUPPORTED;
  setResult(pResult, r);
  if (r != ERR_OK) return nullptr;
  if (!t->user) {
    // Basic types by their class name; STRING(n) keeps its length.
    const char* n = basicName(t->typeClass);
    // The basic name is a string literal, so the caller must not write through the returned
    // pointer.
    if (t->typeClass != TC_STRING && t->typeClass != TC_WSTRING) return const_cast<char*>(n);
  }
  return t->name.data();
}

RTS_UI32 IecVarAccGetPOUClass(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  setResult(pResult, r);
  return r == ERR_OK ? t->pouClass : 0;
}

PlcEnumValue* IecVarAccGetEnumValues(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_I16* pCount, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  if (r == ERR_OK && pCount == nullptr) r = ERR_PARAMETER;
  if (r == ERR_OK && !t->isEnum) r = ERR_TYPE_MISMATCH;
  setResult(pResult, r);
  if (r != ERR_OK) return nullptr;
  *pCount = static_cast<RTS_I16>(std::min<size_t>(t->values.size(), INT16_MAX));
  // The table stays the property of the type. The count is limited to INT16_MAX, the most its type
  // can hold.
  return t->values.data();
}

int IecVarAccIsDerivedType(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  setResult(pResult, r);
  // Also 0 when the call fails, so the result code has to be checked.
  return r == ERR_OK && t->base != nullptr ? 1 : 0;
}

RTS_HANDLE IecVarAccGetDerivedBaseType(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  if (r == ERR_OK && t->base == nullptr) r = ERR_NO_OBJECT;
  setResult(pResult, r);
  return r == ERR_OK ? static_cast<RTS_HANDLE>(t->base) : RTS_INVALID_HANDLE;
}

// Counts the types of the configuration only; basic types made while resolving symbols are not
// included.
RTS_UI32 IecVarAccGetNumOfTypes(RTS_HANDLE hSymItf, RTS_RESULT* pResult) {
  auto app = lookup(hSymItf, Kind::Itf);
  setResult(pResult, app ? ERR_OK : ERR_INVALID_HANDLE);
  return app ? static_cast<RTS_UI32>(app->userTypes.size()) : 0;
}

RTS_HANDLE IecVarAccGetTypeNodeByIndex(RTS_HANDLE hSymItf, RTS_UI32 index, RTS_RESULT* pResult) {
  auto app = lookup(hSymItf, Kind::Itf);
  if (!app) {
    setResult(pResult, ERR_INVALID_HANDLE);
    return RTS_INVALID_HANDLE;
  }
  if (index >= app->userTypes.size()) {
    setResult(pResult, ERR_OUT_OF_LIMITS);
    return RTS_INVALID_HANDLE;
  }
  setResult(pResult, ERR_OK);
  return app->userTypes[index];
}

RTS_UI16 IecVarAccGetNumOfTypeAttributes(RTS_HANDLE hSymItf, RTS_HANDLE hType, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  setResult(pResult, r);
  return r == ERR_OK ? static_cast<RTS_UI16>(t->attributes.size()) : 0;
}

char* IecVarAccGetTypeAttributeByIndex(RTS_HANDLE hSymItf, RTS_HANDLE hType, int index, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  TypeNode* t;
  RTS_RESULT r = checkType(hSymItf, hType, app, t);
  if (r == ERR_OK && (index < 0 || static_cast<size_t>(index) >= t->attributes.size())) r = ERR_OUT_OF_LIMITS;
  setResult(pResult, r);
  return r == ERR_OK ? t->attributes[static_cast<size_t>(index)].data() : nullptr;
}

// Copies a variable out of the process image. The checks form a chain in which the first failure
// stays: the later ones use n, which is set only if the handles were good.
RTS_RESULT IecVarAccGetValue3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, void* buffer, RTS_SIZE size, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  if (r == ERR_OK && (!validVarInfo(pVarInfo) || buffer == nullptr || size == 0)) r = ERR_PARAMETER;
  if (r == ERR_OK && (n->type == nullptr || !n->instance)) r = ERR_NOT_SUPPORTED;
  if (r == ERR_OK && (rightsOf(n, pVarInfo->hUser) & PLC_ACCESS_READ) == 0) r = ERR_NO_ACCESS_RIGHTS;
  // A larger buffer is accepted, and only the variable's own size is copied.
  if (r == ERR_OK && size < n->size) r = ERR_BUFFERSIZE;
  if (r == ERR_OK) {
    // Bodies write the image under the shared lock: a copy from outside
    // excludes them, so it never sees half a cycle.
    ExecLock lock(*app, true);
    std::memcpy(buffer, app->areas[n->area].data + n->offset, n->size);
  }
  setResult(pResult, r);
  return r;
}

RTS_RESULT IecVarAccSetValue3(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, const void* buffer, RTS_SIZE size, RTS_RESULT* pResult) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  if (r == ERR_OK && (!validVarInfo(pVarInfo) || buffer == nullptr || size == 0)) r = ERR_PARAMETER;
  if (r == ERR_OK && (n->type == nullptr || !n->instance)) r = ERR_NOT_SUPPORTED;
  if (r == ERR_OK && (rightsOf(n, pVarInfo->hUser) & PLC_ACCESS_WRITE) == 0) r = ERR_NO_ACCESS_RIGHTS;
  // Stricter than reading: a shorter value would leave old bytes behind, and a longer one would
  // not fit.
  if (r == ERR_OK && size != n->size) r = ERR_SIZE_MISMATCH;
  if (r == ERR_OK) {
    // Exclusive, so no body sees a half-written value. When a body of the same application makes
    // this call, the lock is skipped because its thread already holds the shared one.
    ExecLock lock(*app, true);
    std::memcpy(app->areas[n->area].data + n->offset, buffer, n->size);
  }
  setResult(pResult, r);
  return r;
}

// Calls the function found for a method symbol, with buffer as its record. Other nodes have no
// function and answer ERR_NOT_SUPPORTED.
RTS_RESULT IecVarAccExecuteCall(RTS_HANDLE hSymItf, RTS_HANDLE hNode, PlcVarInfo* pVarInfo, void* buffer, RTS_SIZE size) {
  std::shared_ptr<App> app;
  Node* n;
  RTS_RESULT r = checkNode(hSymItf, hNode, app, n);
  if (r != ERR_OK) return r;
  if (!validVarInfo(pVarInfo) || buffer == nullptr) return ERR_PARAMETER;
  if (n->call == nullptr) return ERR_NOT_SUPPORTED;
  if ((rightsOf(n, pVarInfo->hUser) & PLC_ACCESS_CALL) == 0) return ERR_NO_ACCESS_RIGHTS;
  if (size < n->size) return ERR_BUFFERSIZE;
  // The shared lock lets tasks run beside the method but keeps out value access from other
  // threads. The mark it sets lets the method itself read and write values of its application
  // without blocking.
  BodyScope scope(*app);  // a method runs like a body of its application
  reinterpret_cast<void (*)(void*)>(n->call)(buffer);
  return ERR_OK;
}

}  // extern "C"
