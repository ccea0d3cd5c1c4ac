// Stand-in identity manager as a program: serves the HTTPS routes and the
// token-validation socket until it is interrupted.
//   idm_standin [--service-token-file FILE] <socket path> <certificate folder> [user password scope...]
// The service token is read from a file so that it never shows in a
// process list.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/idm/auth_service.h"
#include "platform/idm/identity_manager.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

bool readToken(const char* path, std::string& token) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  token = content.str();
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return !token.empty();
}
}  // namespace

int main(int argc, char** argv) {
  std::string serviceToken;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--service-token-file") == 0) {
    if (!readToken(argv[2], serviceToken)) {
      std::fprintf(stderr, "cannot read a service token from %s\n", argv[2]);
      return 2;
    }
    first = 3;
  }
  if (argc - first < 2) {
    std::fprintf(stderr, "usage: %s [--service-token-file FILE] <socket path> <certificate folder> [user password scope...]\n",
                 argv[0]);
    return 2;
  }
  platform::idm::TokenIssuer issuer;
  platform::idm::AuthService auth(argv[first], [&issuer](const std::string& token) { return issuer.isValid(token); });
  platform::idm::IdentityManager idm(issuer, argv[first + 1]);
  if (!serviceToken.empty()) idm.setServiceToken(serviceToken);
  if (argc - first >= 4) {
    platform::idm::User user{argv[first + 3], {}};
    for (int i = first + 4; i < argc; ++i) user.scopes.emplace_back(argv[i]);
    idm.addUser(argv[first + 2], user);
  }
  if (!auth.start() || !idm.start()) {
    std::fprintf(stderr, "cannot start\n");
    return 1;
  }
  std::printf("https://127.0.0.1:%d certificate %s socket %s\n", idm.port(), idm.caFile().c_str(), argv[first]);
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (g_stop == 0) pause();
  return 0;
}
