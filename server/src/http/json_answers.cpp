#include "http/json_answers.hpp"

#include <cstdio>
#include <ctime>

#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

void appendOptional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    appendJsonString(out, *text);
  } else {
    out += "null";
  }
}

// {<before>"data": <document>, "updatedAt": <stamp>}
AnswerBody copyPieces(const SyncCopy& copy, std::string_view before = {}) {
  AnswerBody body{"{", copy.data, ",\"updatedAt\":"};
  body.before += before;
  body.before += "\"data\":";
  appendJsNumber(body.after, copy.updatedAt);
  body.after += "}";
  return body;
}

}  // namespace

HttpAnswer sendJson(int status, AnswerBody body) {
  HttpAnswer answer;
  answer.status = status;
  answer.setHeader("Content-Type", "application/json");
  answer.body = std::move(body);
  return answer;
}

HttpAnswer sendJson(int status, std::string text) {
  return sendJson(status, AnswerBody{std::move(text), nullptr, {}});
}

HttpAnswer sendError(int status, std::string_view code) {
  std::string body = "{\"error\":";
  appendJsonString(body, code);
  body += "}";
  return sendJson(status, std::move(body));
}

HttpAnswer sendOk() {
  return sendJson(200, std::string(R"({"ok":true})"));
}

HttpAnswer sendNotModified(std::string tag) {
  HttpAnswer answer;
  answer.status = 304;
  answer.setHeader("ETag", std::move(tag));
  return answer;
}

std::string isoTime(Millis at) {
  const std::time_t seconds = static_cast<std::time_t>(at / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(at % 1000));
  return text;
}

std::string userJson(const Account& account) {
  std::string out = "{";
  if (account.name) {
    out += "\"name\":";
    appendJsonString(out, *account.name);
    out += ",";
  }
  out += "\"email\":";
  appendJsonString(
      out, account.email ? *account.email : account.phone.value_or(account.label.value_or("")));
  out += ",\"avatar\":";
  appendOptional(out, account.avatar);
  out += ",\"since\":\"" + isoTime(account.createdAt) + "\",\"contactEmail\":";
  appendOptional(out, account.email);
  out += ",\"phone\":";
  appendOptional(out, account.phone);
  out += "}";
  return out;
}

std::string signInJson(const SignIn& signIn) {
  std::string out = "{\"access\":";
  appendJsonString(out, signIn.access);
  out += ",\"refresh\":";
  appendJsonString(out, signIn.refresh);
  out += ",\"user\":" + userJson(signIn.account) + "}";
  return out;
}

std::string renewedJson(const RenewedTokens& tokens) {
  std::string out = "{\"access\":";
  appendJsonString(out, tokens.access);
  out += ",\"refresh\":";
  appendJsonString(out, tokens.refresh);
  return out + "}";
}

std::string userAnswerJson(const Account& account) {
  return "{\"user\":" + userJson(account) + "}";
}

namespace {

std::string withTestCode(std::string out, const CodeRequest& request) {
  if (request.testCode) {
    out += ",\"testCode\":";
    appendJsonString(out, *request.testCode);
  }
  return out + "}";
}

}  // namespace

std::string codeRequestJson(const CodeRequest& request) {
  return withTestCode(R"({"ok":true)", request);
}

std::string stepUpStartJson(const StepUpStarted& started) {
  if (started.confirmIn == "phone") {
    return withTestCode(R"({"sent":true,"confirmIn":"phone")", started.code);
  }
  std::string out = started.address.empty() ? R"({"sent":true,"confirmIn":)" : R"({"confirmIn":)";
  appendJsonString(out, started.confirmIn);
  out += ",\"stepUpToken\":";
  appendJsonString(out, started.token);
  if (!started.address.empty()) {
    out += ",\"url\":";
    appendJsonString(out, started.address);
  }
  return out + "}";
}

std::string mailedCodeJson(std::string_view tokenName, const MailedCode& mailed) {
  std::string out = "{";
  appendJsonString(out, tokenName);
  out += ":";
  appendJsonString(out, mailed.token);
  if (mailed.testCode) {
    out += ",\"testCode\":";
    appendJsonString(out, *mailed.testCode);
  }
  return out + "}";
}

std::string signInOptionsJson(bool vk, bool yandex, bool google, bool telegram,
                              bool passwordReset) {
  const auto flag = [](bool on) { return on ? "true" : "false"; };
  return std::string(R"({"providers":{"vk":)") + flag(vk) + R"(,"yandex":)" + flag(yandex) +
         R"(,"google":)" + flag(google) + R"(},"telegram":)" + flag(telegram) +
         R"(,"passwordReset":)" + flag(passwordReset) + "}";
}

std::string botStartJson(std::string_view token, std::string_view botUrl) {
  std::string out = "{\"token\":";
  appendJsonString(out, token);
  out += ",\"botUrl\":";
  appendJsonString(out, botUrl);
  return out + "}";
}

std::string pendingJson() {
  return R"({"pending":true})";
}

std::string botCallJson(const BotCall& call) {
  std::string out = "{\"method\":";
  appendJsonString(out, call.method);
  // The parameters are an object the bot wrote: its members follow the method's.
  const std::string_view members = std::string_view(call.parameters).substr(1);
  if (members != "}") out += ",";
  return out + std::string(members);
}

AnswerBody copyJson(const std::optional<SyncCopy>& copy) {
  if (!copy) return {R"({"data":null,"updatedAt":0})", nullptr, {}};
  return copyPieces(*copy);
}

AnswerBody pushJson(const PushResult& result) {
  if (result.stale) return copyPieces(*result.stale, R"("error":"stale_copy",)");
  std::string out = R"({"ok":true,"updatedAt":)";
  appendJsNumber(out, result.updatedAt);
  out += "}";
  return {std::move(out), nullptr, {}};
}

std::string historyJson(const std::vector<HistoryEntry>& entries) {
  std::string out = R"({"copies":[)";
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out += ",";
    first = false;
    out += "{\"id\":" + std::to_string(entry.id) + ",\"updatedAt\":";
    appendJsNumber(out, entry.updatedAt);
    out += ",\"storedAt\":\"" + isoTime(entry.storedAt) + "\",\"replacedAt\":\"" +
           isoTime(entry.replacedAt) + "\",\"bytes\":" + std::to_string(entry.bytes) + "}";
  }
  out += "]}";
  return out;
}

}  // namespace vorenta::server
