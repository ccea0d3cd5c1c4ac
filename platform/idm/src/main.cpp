// Stand-in identity manager as a program: serves the HTTPS routes and the
// token-validation socket until it is interrupted.
//   idm_standin <socket path> <certificate folder> [user password scope...]

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "platform/idm/auth_service.h"
#include "platform/idm/identity_manager.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <socket path> <certificate folder> [user password scope...]\n", argv[0]);
    return 2;
  }
  platform::idm::TokenIssuer issuer;
  platform::idm::AuthService auth(argv[1], [&issuer](const std::string& token) { return issuer.isValid(token); });
  platform::idm::IdentityManager idm(issuer, argv[2]);
  if (argc >= 5) {
    platform::idm::User user{argv[4], {}};
    for (int i = 5; i < argc; ++i) user.scopes.emplace_back(argv[i]);
    idm.addUser(argv[3], user);
  }
  if (!auth.start() || !idm.start()) {
    std::fprintf(stderr, "cannot start\n");
    return 1;
  }
  std::printf("https://127.0.0.1:%d certificate %s socket %s\n", idm.port(), idm.caFile().c_str(), argv[1]);
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (g_stop == 0) pause();
  return 0;
}
