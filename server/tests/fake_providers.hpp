// Stand-ins on loopback for what the server signs people in through: the messenger's Bot API
// and the three social providers (VK ID, Yandex, Google), each speaking its own dialect of the
// authorization code flow. The authorize pages approve at once and send the browser back; the
// token endpoints check the client, the redirect address and the PKCE verifier as the real ones
// do. Used in-process by the server's tests and, as the program vorenta_fake_providers, by the
// interface's browser tests and the desktop test (see server/README.md).
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/config.hpp"
#include "http/http_transport.hpp"
#include "services/clock.hpp"

namespace vorenta::server::testing {

/// Whom a provider's authorize page signs in next.
struct FakeUser {
  std::string subject;
  std::optional<std::string> email;
  bool emailVerified = true;
  std::string name;
  /// Whether the authorize page has the user sign in again when asked to (Google's max_age=0);
  /// otherwise the ID token names a sign-in of an hour ago.
  bool reauthenticates = true;
};

class FakeProviders {
 public:
  static constexpr const char* kBotToken = "4242:fake-bot-token";
  static constexpr const char* kBotName = "vorenta_fake_bot";
  static constexpr const char* kClientSecret = "fake-client-secret";
  static constexpr const char* kIssuer = "https://accounts.google.com";

  /// Listens on a free loopback port at once. `now` dates the ID tokens (the system clock when
  /// empty), so a server on a hand-moved clock finds them fresh.
  explicit FakeProviders(std::function<Millis()> now = {});
  ~FakeProviders();
  FakeProviders(const FakeProviders&) = delete;
  FakeProviders& operator=(const FakeProviders&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// Points a server's settings at these fakes: the bot (polling) and every provider.
  void configure(Config& config) const;
  /// The same as environment variables, for the program.
  std::vector<std::pair<std::string, std::string>> settings() const;

  /// Whom the provider ("vk", "yandex", "google") signs in from now on.
  void setUser(const std::string& provider, const FakeUser& user);

  /// Has the messenger user send "/start <token>" to the bot: posted to the webhook when one is
  /// registered (giving the webhook's answer status), else queued for getUpdates (giving 0).
  int deliverStart(const std::string& token, long long userId, const std::string& firstName,
                   const std::string& userName = "");
  /// Has the messenger user press the button under the bot's last message to them that has one,
  /// as deliverStart delivers; -2 when there is no such message.
  int pressButton(long long userId);
  /// Waits up to ten seconds for the bot to send `userId` a message with a button whose data
  /// ends with `ending`; gives its text, or none.
  std::optional<std::string> awaitButton(long long userId, const std::string& ending);
  /// The webhook the server registered, if any, and the secret token it asked for.
  std::optional<std::pair<std::string, std::string>> webhook();
  /// The texts the bot sent or edited (by the Bot API or in webhook answers), oldest first.
  std::vector<std::string> botMessages();
  /// Presses whose wait the bot ended (answerCallbackQuery).
  int answeredPresses();
  /// Code exchanges the token endpoints refused, for any reason.
  int refusedExchanges();

 private:
  struct Grant {
    std::string provider;
    std::string clientId;
    std::string redirectUri;
    std::string challenge;
    std::string nonce;
    std::string deviceId;
    std::string state;
    FakeUser user;
    bool reauthenticated = false;
  };

  /// A message of the bot, and the data of its button while it has one.
  struct SentMessage {
    long long chatId = 0;
    long long messageId = 0;
    std::string text;
    std::string buttonData;
  };

  HttpAnswer answer(const HttpRequest& request);
  HttpAnswer authorize(const std::string& provider, const HttpRequest& request);
  HttpAnswer token(const std::string& provider, const HttpRequest& request);
  HttpAnswer userInfo(const std::string& provider, const HttpRequest& request);
  HttpAnswer botApi(const std::string& method, const HttpRequest& request);
  /// Carries out sendMessage, editMessageText and answerCallbackQuery (mutex held); gives the
  /// result of an "ok" answer, or none for another method.
  std::optional<nlohmann::json> carryOut(const std::string& method, const nlohmann::json& body);
  int deliver(const nlohmann::json& update);
  HttpAnswer control(const std::string& what, const HttpRequest& request);
  std::string idToken(const Grant& grant) const;

  std::function<Millis()> now_;
  std::mutex mutex_;
  std::condition_variable updated_;
  bool stopping_ = false;
  std::map<std::string, FakeUser> users_;
  std::map<std::string, Grant> codes_;            // authorization code → grant
  std::map<std::string, FakeUser> accessTokens_;  // access token → user
  std::optional<std::pair<std::string, std::string>> webhook_;
  std::vector<nlohmann::json> updates_;
  long long nextUpdate_ = 1;
  std::vector<std::string> messages_;
  std::vector<SentMessage> sent_;
  std::map<long long, nlohmann::json> messengerUsers_;  // user id → "from" of their updates
  int answeredPresses_ = 0;
  int refused_ = 0;
  long long counter_ = 0;

  std::unique_ptr<HttpTransport> transport_;
  std::thread serving_;
  int port_ = 0;
};

}  // namespace vorenta::server::testing
