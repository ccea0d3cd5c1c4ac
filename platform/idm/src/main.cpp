// Stand-in identity manager as a program: serves the HTTPS routes and the
// token-validation socket until it is interrupted.
//   idm_standin [--port N] [--service-token-file FILE] [--user NAME --password-file FILE [--scope SCOPE]...]
//               <socket path> <certificate folder> [user password scope...]
// The service token and a user's password are read from files so that
// they never show in a process list.

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/idm/agent_token_signer.h"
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

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--port N] [--service-token-file FILE] [--user NAME --password-file FILE [--scope SCOPE]...]\n"
               "       <socket path> <certificate folder> [user password scope...]\n",
               program);
  return 2;
}

int main(int argc, char** argv) {
  std::string serviceToken;
  std::string userName;
  std::string passwordFile;
  std::vector<std::string> userScopes;
  int port = 0;
  int first = 1;
  while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
    const std::string option = argv[first];
    const char* value = argv[first + 1];
    if (option == "--service-token-file") {
      if (!readToken(value, serviceToken)) {
        std::fprintf(stderr, "cannot read a service token from %s\n", value);
        return 2;
      }
    } else if (option == "--user") {
      userName = value;
    } else if (option == "--password-file") {
      passwordFile = value;
    } else if (option == "--scope") {
      userScopes.emplace_back(value);
    } else if (option == "--port") {
      port = std::atoi(value);
    } else {
      return usage(argv[0]);
    }
    first += 2;
  }
  if (argc - first < 2 || userName.empty() != passwordFile.empty()) return usage(argv[0]);
  std::string password;
  if (!passwordFile.empty() && !readToken(passwordFile.c_str(), password)) {
    std::fprintf(stderr, "cannot read a password from %s\n", passwordFile.c_str());
    return 2;
  }
  // Logins are signed with an RSA key whose public half the identity manager
  // serves as its token-signing key: the remote agent checks the tokens of
  // its callers with it.
  static const platform::idm::AgentTokenSigner signer(platform::idm::AgentTokenSigner::KeyType::Rsa2048);
  platform::idm::TokenIssuer issuer;
  issuer.useSigner(&signer);
  platform::idm::AuthService auth(argv[first], [&issuer](const std::string& token) { return issuer.isValid(token); });
  platform::idm::IdentityManager idm(issuer, argv[first + 1]);
  idm.setRecordBound(0);
  idm.setSigningKey(signer.publicKeyPem());
  if (!serviceToken.empty()) idm.setServiceToken(serviceToken);
  if (!userName.empty()) idm.addUser(userName, platform::idm::User{password, userScopes});
  if (argc - first >= 4) {
    platform::idm::User user{argv[first + 3], {}};
    for (int i = first + 4; i < argc; ++i) user.scopes.emplace_back(argv[i]);
    idm.addUser(argv[first + 2], user);
  }
  if (!auth.start() || !idm.start(port)) {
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
