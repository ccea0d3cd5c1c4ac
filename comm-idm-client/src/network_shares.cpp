#include "comm/idm/client/comm_idm_client.h"
#include "console.h"
#include "rest_session.h"

namespace comm::idm::client {

namespace {

const char* kPasswordMask = "********";

// Clears every text inside a JSON value that held secrets.
void wipeJson(json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (json& element : value) wipeJson(element);
  }
}

Headers mountHeaders(const std::string& body) {
  Headers headers;
  headers.emplace("Accept", "application/json");
  headers.emplace("Accept-Encoding", "gzip, deflate");
  headers.emplace("Accept-Language", "en-US;q=0.9");
  headers.emplace("Host", "");
  headers.emplace("Origin", "http://");
  headers.emplace("Content-Length", std::to_string(body.size()));
  return headers;
}

}  // namespace

// Token request, then the task of `taskBody` with the token as bearer
// token. Every secret is wiped before return.
int CommIdmClient::mount(const std::string& user, const std::string& password, std::string& taskBody) {
  json login = json::object();
  login["name"] = user;
  login["password"] = password;
  std::string loginBody = login.dump(-1, ' ', false, json::error_handler_t::replace);
  {
    json shown = json::object();
    shown["name"] = user;
    shown["password"] = kPasswordMask;
    console("\n  requeststoragetoken: \"" + shown.dump(-1, ' ', false, json::error_handler_t::replace) + "\"");
  }
  wipeJson(login);

  std::string answer;
  int httpStatus = 0;
  const RestStatus tokenResult = m_session->executeRestCmdSync(POST, m_scheme + m_host + m_pathLoginToken,
                                                               mountHeaders(loginBody), loginBody, answer, httpStatus);
  wipe(loginBody);
  if (tokenResult != REST_OK) {
    wipe(answer);
    console("\n responseStatus token not ok: \"" + std::to_string(httpStatus) + "\"");
    return -1;
  }
  if (httpStatus != 201) {
    wipe(answer);
    console("\n responseStatus != 201 ");
    return -1;
  }
  json tokenAnswer = json::parse(answer, nullptr, false);
  wipe(answer);
  if (tokenAnswer.is_discarded() || !tokenAnswer.is_object() || !tokenAnswer.contains("access_token") ||
      !tokenAnswer["access_token"].is_string()) {
    // Accepted, but without a token: no task can follow.
    if (!tokenAnswer.is_discarded()) wipeJson(tokenAnswer);
    return -1;
  }
  std::string bearer = "Bearer " + tokenAnswer["access_token"].get_ref<const std::string&>();
  wipeJson(tokenAnswer);

  Headers headers = mountHeaders(taskBody);
  headers.emplace("Authorization", bearer);
  wipe(bearer);
  std::string taskAnswer;
  httpStatus = 0;
  const RestStatus taskResult =
      m_session->executeRestCmdSync(POST, m_scheme + m_host + m_pathStorageTasks, headers, taskBody, taskAnswer,
                                    httpStatus);
  for (auto& [name, value] : headers) {
    if (name == "Authorization") wipe(value);
  }
  wipe(taskAnswer);
  if (taskResult != REST_OK) return -1;
  if (httpStatus != 201) {
    console("\n responseStatus != 201 ");
    return -1;
  }
  return 0;
}

IdmStatus CommIdmClient::mountNetworkShareNfs(const NetworkSharesNfs& nfs) {
  if (m_sessionStatus != 0) return IDM_ERROR;
  json task = json::object();
  task["action"] = "mountNfs";
  task["parameters"] = json{{"port", static_cast<unsigned>(nfs.port)},
                            {"protocol", "tcp"},
                            {"server", nfs.server},
                            {"share", nfs.share},
                            {"volatile", nfs.isVolatile}};
  std::string body = task.dump(-1, ' ', false, json::error_handler_t::replace);
  const int result = mount(nfs.user, nfs.password, body);
  wipe(body);
  return result == 0 ? IDM_OK : IDM_ERROR;
}

IdmStatus CommIdmClient::mountNetworkShareSmb(const NetworkSharesSmb& smb) {
  if (m_sessionStatus != 0) return IDM_ERROR;
  json task = json::object();
  task["action"] = "mountSmb";
  task["parameters"] = json{{"domain", smb.domain},     {"password", smb.sharePassword},
                            {"server", smb.server},     {"share", smb.share},
                            {"username", smb.shareUser}, {"volatile", smb.isVolatile}};
  std::string body = task.dump(-1, ' ', false, json::error_handler_t::replace);
  wipeJson(task);
  const int result = mount(smb.user, smb.password, body);
  wipe(body);
  return result == 0 ? IDM_OK : IDM_ERROR;
}

}  // namespace comm::idm::client
