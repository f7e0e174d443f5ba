// The whole server wired together: storage, hashing, SMS and mail, services and HTTP. main()
// runs one; tests run one in-process on a free loopback port.
#pragma once

#include <memory>
#include <thread>

#include "cli/config.hpp"
#include "http/http_server.hpp"
#include "services/accounts.hpp"
#include "services/bot_sign_in.hpp"
#include "services/clock.hpp"
#include "services/crypto.hpp"
#include "services/email_proof.hpp"
#include "services/mail.hpp"
#include "services/random.hpp"
#include "services/sms.hpp"
#include "services/social_sign_in.hpp"
#include "services/step_ups.hpp"
#include "services/sync_service.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

class Application {
 public:
  /// Opens the database and loads TLS material; raises std::runtime_error on failure.
  Application(Config config, const Clock& clock, Random& random = systemRandom());

  /// Binds to the configured address; gives the port (useful with port 0), or -1.
  int bind();
  /// Serves until stop(); the messenger bot hears of its messages meanwhile.
  bool serve();
  void stop();

  const Config& config() const { return config_; }
  bool testMode() const { return accounts_.testMode(); }
  unsigned hashingConcurrency() const { return hasher_.concurrency(); }

 private:
  Config config_;
  std::unique_ptr<Storage> storage_;
  PasswordHasher hasher_;
  std::unique_ptr<SmsSender> sms_;
  AccountService accounts_;
  std::unique_ptr<MailSender> mail_;
  EmailProof emailProof_;
  SyncService sync_;
  SocialSignIn social_;
  BotSignIn bot_;
  StepUps stepUps_;
  HttpServer http_;
  // Ends the bot's thread; stop() may come from any thread, also before serve() began.
  std::stop_source stopping_;
  std::thread botUpdates_;
};

}  // namespace vorenta::server
