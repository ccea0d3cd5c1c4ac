// dlcall: one data-layer request from the command line, values in JSON.
//
//   dlcall [connection] read ADDRESS [REQUEST]
//   dlcall [connection] browse|metadata|remove ADDRESS
//   dlcall [connection] write|create ADDRESS VALUE
//   dlcall [connection] --type TYPE read|write|create ADDRESS [VALUE]
//   dlcall [--base-dir DIR] segment COMMAND...
//
// connection: --base-dir DIR (the host's ipc endpoints, default as the host
// takes it) or --tcp HOST:PORT --public-key KEY [--token TOKEN].
//
// VALUE is JSON: a string, true or false, a number (float64), the typed
// form {"type": "uint32", "value": 1001}, or an object, which is turned
// into the node's FlatBuffers type named by its metadata ("createType" for
// create, "writeType" for write), or by --type TYPE (the address of a type,
// for nodes whose metadata names none, such as devices/remotes). Answers are
// printed as JSON.
//
// segment sends one test aid of the simulated segment ("fault 0 0x2310",
// "lost 1", ...) to its control socket DIR/segment.sock and prints the
// answer ("ok" or "error: <why>"); "segment help" lists the test aids.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "comm/datalayer/connect_failure.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "dl_json.h"

namespace {

using namespace machine;
using comm::datalayer::DlResult;
using comm::datalayer::IClient;
using comm::datalayer::IFlatbufferJson;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

int usage() {
  std::fprintf(stderr,
               "usage: dlcall [--base-dir DIR | --tcp HOST:PORT --public-key KEY [--token TOKEN]] [--type TYPE]\n"
               "              read ADDRESS [JSON] | browse|metadata|remove ADDRESS | write|create ADDRESS JSON\n"
               "       dlcall [--base-dir DIR] segment COMMAND... (dlcall segment help lists them)\n");
  return 2;
}

// The test aids the segment takes, as its control socket reads them.
int segmentHelp() {
  std::printf(
      "fault <slave> <code>               the drive goes to Fault with that error code (0x603F)\n"
      "clear <slave>                      clears the cause of its fault\n"
      "lag <slave> <counts>               the motor lags its command by that many drive counts (0 ends it)\n"
      "lost <slave>                       takes the drive off the bus\n"
      "back <slave>                       brings it back\n"
      "eeprom <slave> <polls>             keeps its EEPROM busy for that many polls\n"
      "refuse <slave> <state> <AL status> refuses that bus state with that AL status code\n"
      "slow <slave> <cycles>              each CiA 402 transition takes that many cycles\n"
      "<slave> is the drive's position on the bus, from 0\n");
  return 0;
}

std::string defaultBaseDir() {
  for (const char* name : {"SNAP_DATA", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] != '\0') {
    return std::string(state) + "/datalayer";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/var/lib") + "/.local/state/datalayer";
}

// One test aid to the segment's control socket; the answer comes back to
// a socket of this process in a folder of its own (a path, not an abstract
// name: the segment program may run in another network namespace).
int segment(const std::string& baseDir, const std::string& command) {
  sockaddr_un to{};
  sockaddr_un me{};
  to.sun_family = me.sun_family = AF_UNIX;
  const std::string path = baseDir + "/segment.sock";
  std::error_code failed;
  std::string folder = (std::filesystem::temp_directory_path(failed) / "dlcall_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "dlcall: %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  const std::string own = folder + "/answer.sock";
  if (path.size() >= sizeof to.sun_path || own.size() >= sizeof me.sun_path) {
    std::fprintf(stderr, "dlcall: %s: path too long\n", path.c_str());
    std::filesystem::remove_all(folder, failed);
    return 2;
  }
  std::memcpy(to.sun_path, path.c_str(), path.size());
  std::memcpy(me.sun_path, own.c_str(), own.size());
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int status = 1;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
    std::fprintf(stderr, "dlcall: socket: %s\n", std::strerror(errno));
  } else if (sendto(fd, command.data(), command.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
             static_cast<ssize_t>(command.size())) {
    std::fprintf(stderr, "dlcall: %s: %s\n", path.c_str(), std::strerror(errno));
  } else {
    pollfd p{fd, POLLIN, 0};
    char answer[300];
    const ssize_t got = poll(&p, 1, 3000) == 1 ? recv(fd, answer, sizeof answer - 1, 0) : -1;
    if (got <= 0) {
      std::fprintf(stderr, "dlcall: %s: no answer\n", path.c_str());
    } else {
      std::string text(answer, static_cast<size_t>(got));
      while (!text.empty() && text.back() == '\n') text.pop_back();
      std::printf("%s\n", text.c_str());
      status = text == "ok" ? 0 : 1;
    }
  }
  if (fd >= 0) close(fd);
  std::filesystem::remove_all(folder, failed);
  return status;
}

// Answered DL_CLIENT_NOT_CONNECTED: the client lost its connection (a TCP
// connection comes up before the broker's key is tried), told by the caller.
constexpr int kNotConnected = -1;

int request(IClient& client, IFlatbufferJson& json, const std::string& op, const std::string& address,
            const std::string& input, const std::string& typeAt) {
  Variant value;
  std::string error;
  const bool withValue = op == "write" || op == "create" || (op == "read" && !input.empty());
  const char* role = op == "create" ? "createType" : op == "write" ? "writeType" : "readType";
  if (withValue && !parseValue(client, json, address, role, input, value, error, typeAt)) {
    std::fprintf(stderr, "dlcall: the value cannot be read: %s\n", error.c_str());
    return 2;
  }
  DlResult result(comm::datalayer::DL_OK);
  if (op == "read") result = client.readSync(address, &value, "");
  else if (op == "browse") result = client.browseSync(address, &value, "");
  else if (op == "metadata") result = client.metadataSync(address, &value, "");
  else if (op == "remove") result = client.removeSync(address, "");
  else if (op == "write") result = client.writeSync(address, &value, "");
  else if (op == "create") result = client.createSync(address, &value, "");
  else return usage();
  // The local controller answering for a forward that has no connection to
  // its remote is an answer like any other; only a client that lost its own
  // connection tells that the host is not reached.
  if (result == DlResult(comm::datalayer::DL_CLIENT_NOT_CONNECTED) && !client.isConnected()) return kNotConnected;
  std::string text;
  // Refusals carry a diagnosis, metadata its own table.
  const bool builtIn = op == "metadata" || static_cast<int32_t>(result) < 0;
  if (builtIn && value.getType() == VariantType::FLATBUFFERS) {
    Variant type;
    json.getType(static_cast<int32_t>(result) < 0 ? IFlatbufferJson::SCHEMA_DIAGNOSIS : IFlatbufferJson::SCHEMA_METADATA, &type);
    if (static_cast<int32_t>(json.generateJson(value, type, text, 2)) < 0) text.clear();
  }
  if (text.empty() && op != "remove" && value.getType() != VariantType::UNKNOWN) {
    text = answerText(client, json, address, "readType", value, typeAt);
  }
  std::printf("%s%s%s\n", result.toString(), text.empty() ? "" : " ", text.c_str());
  const std::string remotes = "devices/remotes/";
  const size_t nameEnd = address.rfind(remotes, 0) == 0 ? address.find('/', remotes.size()) : std::string::npos;
  if (result == DlResult(comm::datalayer::DL_CLIENT_NOT_CONNECTED) && nameEnd != std::string::npos) {
    std::fprintf(stderr, "dlcall: the answer of the forward %s: it has no connection to its remote\n",
                 address.substr(0, nameEnd).c_str());
  }
  return static_cast<int32_t>(result) >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string baseDir = defaultBaseDir();
  std::string tcp;
  std::string publicKey;
  std::string token;
  std::string typeAt;
  int i = 1;
  for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return usage();
    if (flag == "--base-dir") baseDir = argv[i + 1];
    else if (flag == "--tcp") tcp = argv[i + 1];
    else if (flag == "--public-key") publicKey = argv[i + 1];
    else if (flag == "--token") token = argv[i + 1];
    else if (flag == "--type") typeAt = argv[i + 1];
    else return usage();
  }
  if (argc - i < 2) return usage();
  if (std::string(argv[i]) == "segment") {
    if (!tcp.empty()) return usage();
    std::string command = argv[i + 1];
    if (command == "help" && argc - i == 2) return segmentHelp();
    for (int k = i + 2; k < argc; ++k) command += std::string(" ") + argv[k];
    return segment(baseDir, command);
  }
  const std::string op = argv[i];
  const std::string address = argv[i + 1];
  const bool withValue = op == "write" || op == "create";
  const bool withArgument = withValue || op == "read";
  if (argc - i > 3 || (withValue && argc - i != 3) || (!withArgument && argc - i != 2)) return usage();

  comm::datalayer::DatalayerSystemOptions options;
  options.startPauseMs = 0;
  options.tcpPortFrontend = 0;
  options.tcpPortBackend = 0;
  options.clientOptions.readyWaitMs = 3000;
  // Over TCP a system of its own, without a broker: its folder only holds
  // its keys; over ipc one on the host's base directory.
  std::error_code failed;
  const std::string own =
      (std::filesystem::temp_directory_path(failed) / ("dlcall_" + std::to_string(getpid()))).string();
  int status = 1;
  {
    comm::datalayer::DatalayerSystem system(tcp.empty() ? baseDir : own, options);
    system.start(false);
    std::string connection = "ipc://";
    if (!tcp.empty()) {
      connection = "tcp://" + tcp;
      if (!publicKey.empty()) system.setRemotePublicKey(publicKey);
      if (!token.empty()) system.setRemoteToken(token);
    }
    std::unique_ptr<IClient> client(system.factory()->createClient(connection));
    IFlatbufferJson* json = system.jsonConverter();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client && !client->isConnected() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool reached = false;
    if (client && client->isConnected() && json != nullptr) {
      status = request(*client, *json, op, address, argc - i == 3 ? argv[i + 2] : "", typeAt);
      reached = status != kNotConnected;
    }
    if (!reached) {
      std::string why = client ? comm::datalayer::connectFailure(client->getConnectStatus(), connection,
                                                                  !publicKey.empty(), !token.empty())
                               : std::string("no client");
      // The key came as an option here, not in a query.
      if (!publicKey.empty() && publicKey.size() != 40 && why.rfind("DL_INVALID_CONFIGURATION: ", 0) == 0) {
        why = "DL_INVALID_CONFIGURATION: the broker's public key is not 40 characters (give --public-key the 40 "
              "characters of the host's \"server public key\" line)";
      }
      std::fprintf(stderr, "dlcall: no connection to %s (%s)\n", tcp.empty() ? baseDir.c_str() : connection.c_str(),
                   why.c_str());
      status = 1;
    }
    client.reset();
    system.stop(false);
  }
  if (!tcp.empty()) std::filesystem::remove_all(own, failed);
  return status;
}
