#include "services/step_ups.hpp"

#include "checks/errors.hpp"

namespace vorenta::server {

StepUps::StepUps(AccountService& accounts, BotSignIn& bot, SocialSignIn& social, Storage& storage)
    : accounts_(accounts), bot_(bot), social_(social), storage_(storage) {}

StepUpStarted StepUps::start(const Principal& principal, StepUpPurpose purpose,
                             std::string_view client, std::string_view userAgent) {
  const Account account = accounts_.me(principal);
  if (account.phone || account.passwordHash) {
    return {"phone", accounts_.requestStepUpCode(principal, client), {}, {}};
  }
  const auto identity = storage_.findIdentityOf(account.id);
  if (!identity) throw Refusal(Failure::NoPhone);
  accounts_.admitSignInStart(client);
  if (identity->provider == "telegram") {
    if (!bot_.enabled()) throw Refusal(Failure::NotConfigured);
    std::string token = accounts_.beginStepUp(principal, purpose);
    if (!bot_.askToConfirm(identity->subject, token, purpose, userAgent)) {
      throw Refusal(Failure::MessengerFailed);
    }
    return {"telegram", {}, std::move(token), {}};
  }
  const auto provider = providerNamed(identity->provider);
  if (!provider || !social_.enabled(*provider)) throw Refusal(Failure::NotConfigured);
  std::string token = accounts_.beginStepUp(principal, purpose);
  std::string address = social_.stepUpAddress(*provider, token);
  return {identity->provider, {}, std::move(token), std::move(address)};
}

}  // namespace vorenta::server
