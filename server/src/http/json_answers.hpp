// Every JSON answer the server sends is made here: sendJson() is the one place an answer gets
// its body and content type, and the writers below turn domain results into the JSON the
// client reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.hpp"
#include "services/accounts.hpp"
#include "services/bot_sign_in.hpp"
#include "services/email_proof.hpp"
#include "services/step_ups.hpp"
#include "services/sync_service.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

HttpAnswer sendJson(int status, AnswerBody body);
HttpAnswer sendJson(int status, std::string text);
/// {"error": code}
HttpAnswer sendError(int status, std::string_view code);
/// {"ok": true}
HttpAnswer sendOk();
/// 304 with the entity tag and no body: what the client holds is current.
HttpAnswer sendNotModified(std::string tag);

/// The `User` record.
std::string userJson(const Account& account);
/// {"access", "refresh", "user"}
std::string signInJson(const SignIn& signIn);
/// {"access", "refresh"}
std::string renewedJson(const RenewedTokens& tokens);
/// {"user"}
std::string userAnswerJson(const Account& account);
/// {"ok": true}, plus "testCode" in test mode
std::string codeRequestJson(const CodeRequest& request);
/// A code: {"sent": true, "confirmIn": "phone"}, plus "testCode" in test mode; the messenger:
/// {"sent": true, "confirmIn": "telegram", "stepUpToken"}; a provider: {"confirmIn": name,
/// "stepUpToken", "url"}.
std::string stepUpStartJson(const StepUpStarted& started);

/// {tokenName: token}, plus "testCode" in test mode: a code on its way to an address.
std::string mailedCodeJson(std::string_view tokenName, const MailedCode& mailed);

/// {"providers": {"vk", "yandex", "google"}, "telegram", "passwordReset"}: which sign-in methods
/// are offered, and whether a forgotten password can be reset by e-mail.
std::string signInOptionsJson(bool vk, bool yandex, bool google, bool telegram, bool passwordReset);
/// {"token", "botUrl"}
std::string botStartJson(std::string_view token, std::string_view botUrl);
/// {"pending": true}
std::string pendingJson();
/// A webhook's answer that has the Bot API make the call: {"method": …, its parameters}.
std::string botCallJson(const BotCall& call);

/// {"data": <document or null>, "updatedAt": <stamp or 0>}; the document is not copied.
AnswerBody copyJson(const std::optional<SyncCopy>& copy);
/// {"ok": true, "updatedAt"}, or {"error": "stale_copy", "data", "updatedAt"} with the copy
/// that refused the push.
AnswerBody pushJson(const PushResult& result);
/// {"copies": [{"id", "updatedAt", "storedAt", "replacedAt", "bytes"}]}
std::string historyJson(const std::vector<HistoryEntry>& entries);

/// Milliseconds since 1970 as ISO 8601 text in UTC ("2025-06-11T09:30:00.000Z").
std::string isoTime(Millis at);

}  // namespace vorenta::server
