// An application as the runtime holds it: memory areas, tasks with their
// bodies, symbols and types, built from a validated fixture.
#pragma once

#include <optional>
#include <shared_mutex>

#include "plc/runtime/plc_iomgr.h"
#include "plc/runtime/plc_varacc.h"

#include "internal.h"

namespace plcrt::detail {

// IEC type classes as the runtime numbers them.
enum TypeClass : int {
  TC_BOOL = 0, TC_BIT = 1, TC_BYTE = 2, TC_WORD = 3, TC_DWORD = 4, TC_LWORD = 5, TC_SINT = 6, TC_INT = 7, TC_DINT = 8,
  TC_LINT = 9, TC_USINT = 10, TC_UINT = 11, TC_UDINT = 12, TC_ULINT = 13, TC_REAL = 14, TC_LREAL = 15, TC_STRING = 16,
  TC_WSTRING = 17, TC_TIME = 18, TC_DATE = 19, TC_DATEANDTIME = 20, TC_TIMEOFDAY = 21, TC_POINTER = 22,
  TC_REFERENCE = 23, TC_SUBRANGE = 24, TC_ENUM = 25, TC_ARRAY = 26, TC_PARAMS = 27, TC_USERDEF = 28, TC_NONE = 29,
  TC_LTIME = 37, TC_LDATE = 46, TC_LDATEANDTIME = 47, TC_LTIMEOFDAY = 48
};

struct TypeSpec {
  std::string name;
  int typeClass = TC_NONE;
  size_t size = 0;
  // structure
  struct Member {
    std::string name;
    std::string type;
    size_t offset;
    RTS_UI32 flags = 0;  // node flags: 0x1 member, 0x2 input, 0x4 output, 0x8 in-out, 0x10 method
    // What the symbol access reports instead of the true layout, so that
    // tests can show a caller's checks ("reportedOffset", "reportedSize").
    bool hasReportedOffset = false;
    size_t reportedOffset = 0;
    bool hasReportedSize = false;
    size_t reportedSize = 0;
  };
  RTS_UI32 pouClass = 0;
  std::string extends;
  std::vector<std::string> attributes;
  std::vector<Member> members;
  // array
  std::string element;
  std::vector<std::pair<RTS_I32, RTS_I32>> ranges;
  // "reportedRanges" and "reportedDimensions": what IecVarAccGetTypeDesc
  // reports instead (at most three ranges are reported).
  std::vector<std::pair<RTS_I32, RTS_I32>> reportedRanges;
  RTS_I32 reportedDimensions = -1;
  // enumeration
  int baseClass = TC_INT;
  std::vector<std::pair<std::string, RTS_I64>> values;
};

struct AreaConfig {
  std::string name;
  RTS_UI16 segment = PLC_SEGMENT_MEMORY;
  size_t size = 0;
  std::vector<RTS_UI8> init;
  bool retain = false;
};

struct CallSpec {
  std::string name;
  RTS_UI32 signature = 0;
  RTS_UI32 version = 0;
  size_t area = 0;
  size_t offset = 0;
  size_t size = 0;
};

struct TaskConfig {
  std::string name;
  RTS_UI16 kind = PLC_TASK_CYCLIC;
  RTS_UI16 priority = 15;
  RTS_UI32 interval = 0;  // us
  std::string event;
  RTS_UI32 watchdog = 0;
  RTS_UI32 watchdogTime = 0;
  RTS_UI32 watchdogSensitivity = 1;
  std::vector<CallSpec> body;
};

// Access rights: bit 0 read, bit 1 write.
struct SymbolSpec {
  std::string path;  // without the application's name
  std::string type;
  size_t area = 0;
  size_t offset = 0;
  size_t size = 0;
  RTS_UI32 access = 3;
  std::map<std::string, RTS_UI32> userAccess;
  RTS_UI32 flags = 0;
  std::string comment;
  std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
  // A method symbol runs this external on the caller's parameter buffer.
  bool method = false;
  std::string callName;
  RTS_UI32 callSignature = 0;
  RTS_UI32 callVersion = 0;
};

struct IoParamSpec {
  RTS_UI32 id = 0;
  RTS_UI16 type = 0;
  RTS_UI16 bits = 0;
  RTS_UI32 flags = 0;
  bool isString = false;
  std::string text;
  RTS_UI64 value = 0;  // numbers and channel parameters: bits / 8 bytes, little endian
};

struct IoConnectorSpec {
  RTS_UI16 type = 0;
  int parent = -1;  // index of an earlier connector, -1 at the top
  std::vector<IoParamSpec> params;
};

struct IoChannelSpec {
  size_t parameter = 0;  // index in the connector's parameters
  size_t area = 0;
  size_t offset = 0;     // byte of the PLC variable
  RTS_UI16 bit = 0;      // bit from that byte
  RTS_UI16 parameterBit = 0;
  RTS_UI16 bits = 0;
};

struct IoTaskMapSpec {
  size_t task = 0;  // index in the fixture's tasks
  RTS_UI16 type = PLC_TASKMAP_INPUT;
  struct ConnectorMap {
    size_t connector = 0;
    std::vector<IoChannelSpec> channels;
  };
  std::vector<ConnectorMap> maps;
};

struct AppConfig {
  std::string file;
  std::string name;
  std::string parent;
  RTS_UI32 options = 0;
  std::string author, version, description, profile, compiler;
  RTS_UI32 lastChanged = 0;
  std::string project, title, projectVersion, projectAuthor, projectDescription;
  std::vector<std::string> events;
  std::vector<AreaConfig> areas;
  std::vector<TypeSpec> types;
  std::vector<SymbolSpec> symbols;
  std::vector<TaskConfig> tasks;
  std::vector<IoConnectorSpec> connectors;
  std::vector<IoTaskMapSpec> taskMaps;
};

// Parses and checks a fixture; why names file, entry and reason.
RTS_RESULT parseFixture(const std::string& text, const std::string& source, AppConfig& out, std::string& why);
RTS_RESULT readFixtureFile(const std::string& path, AppConfig& out, std::string& why);
// Size of a type by name (basic, STRING(n), WSTRING(n) or one of types).
bool typeSize(const std::string& type, const std::vector<TypeSpec>& types, size_t& size, int& typeClass);

struct TypeNode;
struct App;

// Handles of the symbol access: nodes, types and the symbol interface of an
// application all live in the application.
struct Node {
  std::string name;
  Node* parent = nullptr;
  std::vector<Node*> children;
  TypeNode* type = nullptr;  // null for folders
  bool instance = true;      // false for the member nodes of a type
  size_t area = 0;
  size_t offset = 0;         // in the area (instance nodes)
  size_t clientOffset = 0;   // in the parent, as reported
  size_t memberOffset = 0;   // in the parent, true (type member nodes)
  size_t size = 0;
  RTS_UI32 flags = 0;
  const SymbolSpec* symbol = nullptr;  // rights, attributes and call of the symbol it belongs to
  std::vector<std::string> attributes;
  RTS_VOID_FCTPTR call = nullptr;
};

struct TypeNode {
  std::string name;
  bool named = true;
  int typeClass = TC_NONE;   // an enumeration's base class
  bool isEnum = false;
  size_t size = 0;
  RTS_UI32 pouClass = 0;
  TypeNode* element = nullptr;
  std::vector<PlcArrayRange> ranges;
  std::vector<PlcArrayRange> reportedRanges;
  RTS_I32 reportedDimensions = -1;
  std::vector<Node*> members;
  std::vector<PlcEnumValue> values;
  TypeNode* base = nullptr;
  std::vector<std::string> attributes;
  bool user = false;
};

struct SymItf {
  App* app = nullptr;
};

struct Area {
  AreaConfig cfg;
  RTS_UI8* data = nullptr;
  RTS_UI8* heap = nullptr;  // owned when not in the retain SRAM
};

struct App;

struct Call {
  RTS_VOID_FCTPTR function = nullptr;
  RTS_UI8* record = nullptr;
};

struct Task {
  TaskConfig cfg;
  App* app = nullptr;
  PlcIecTaskInfo info{};
  PlcIecTaskDesc desc{};
  PlcSysTaskInfo sys{};
  std::string threadName;
  std::vector<Call> body;
  std::atomic<std::uint32_t> cycles{0};
  IoConfigTaskMap* inputs = nullptr;   // the task's I/O maps, if any
  IoConfigTaskMap* outputs = nullptr;
  std::uint64_t nextDueUs = 0;  // step mode: next interval boundary on the virtual clock (step thread only)
  // real-time mode
  std::mutex mutex;
  std::condition_variable wake;
  std::uint32_t pending = 0;
  bool stop = false;
  std::thread thread;
};

struct App {
  APPLICATION record{};
  AppConfig cfg;
  PlcAppInfo info{};
  std::vector<Area> areas;
  std::vector<std::unique_ptr<Task>> tasks;
  std::atomic<int> state{AS_STOP};
  std::atomic<RTS_UI32> opState{PLC_OPSTATE_PROGRAM_LOADED};
  std::shared_mutex exec;  // shared while a body runs, exclusive while memory is reset
  // symbol access
  SymItf itf;
  Node* root = nullptr;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<TypeNode>> typeNodes;
  std::map<std::string, TypeNode*> typeByName;
  std::vector<TypeNode*> userTypes;
  // Array elements (x[0], m[1,2], rows[3][4]) are nodes made when a path
  // first names them, with the members of a structure element; kept with
  // the application, at most kMaxElementNodes of them.
  static constexpr size_t kMaxElementNodes = 65536;
  mutable std::mutex elementMutex;
  std::map<std::pair<const Node*, std::vector<RTS_I32>>, Node*> elementByIndex;  // under elementMutex
  std::vector<std::unique_ptr<Node>> elementNodes;                               // under elementMutex
  // I/O configuration: the records drivers see, and their storage.
  std::vector<IoConfigConnector> connectors;
  std::vector<std::vector<IoConfigParameter>> parameters;
  std::vector<std::vector<RTS_UI8>> parameterValues;
  std::vector<IoConfigTaskMap> taskMaps;
  std::vector<std::vector<IoConfigConnectorMap>> connectorMaps;
  std::vector<std::vector<IoConfigChannelMap>> channelMaps;
};

// I/O manager (iomgr.cpp).
void buildIo(App& app);
void ioConfigure(App& app);  // hands the configuration and mapping to every driver
void ioUnconfigure(App& app);
void ioReadInputs(Task& task);
void ioWriteOutputs(Task& task);

// Builds nodes and types of an application (varacc.cpp); externals of
// method symbols must be registered.
RTS_RESULT buildSymbols(App& app, std::string& why);
void registerHandles(const std::shared_ptr<App>& app);
void unregisterHandles(const App& app);
// Session of a user handle (usermgr.cpp).
bool sessionUser(RTS_UINTPTR handle, std::string& user);

// The application whose task body runs on this thread, if any.
extern thread_local const App* t_bodyOf;

// Shared while a body runs, exclusive to change the image from outside.
// Inside a body of the same application the thread has access already: it
// takes no lock (it would wait for itself).
class ExecLock {
 public:
  ExecLock(App& app, bool exclusive);
  ~ExecLock();
  ExecLock(const ExecLock&) = delete;  // one holder, one scope
  ExecLock& operator=(const ExecLock&) = delete;

 private:
  App& m_app;
  bool m_exclusive;
  bool m_skip;
};

// Runs a body as its application's task: shared access, t_bodyOf set.
class BodyScope {
 public:
  explicit BodyScope(App& app);
  ~BodyScope();
  BodyScope(const BodyScope&) = delete;
  BodyScope& operator=(const BodyScope&) = delete;

 private:
  ExecLock m_lock;
  const App* m_previous;
};

void runBody(Task& task);
std::shared_ptr<App> findApp(const APPLICATION* record);
std::shared_ptr<App> findAppByName(const std::string& name);
std::vector<std::shared_ptr<App>> allApps();
// Copies the list when it changed since generation seen; reuses out's
// storage, so a tick allocates nothing.
void copyAppsIfChanged(std::vector<std::shared_ptr<App>>& out, std::uint64_t& seen);

}  // namespace plcrt::detail
