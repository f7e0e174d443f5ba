// What the server's mails say, in the language of the request that asked for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorenta::server {

enum class MailLanguage { Russian, English };

/// The request's language: its body's `language` ("ru", "en") when given, else the first of
/// them the Accept-Language header asks for (a weight of 0 refuses one), else Russian.
MailLanguage mailLanguageOf(const std::optional<std::string>& bodyLanguage,
                            std::string_view acceptLanguage);

struct MailText {
  std::string subject;
  std::string text;
};

/// The mail that confirms a registration with `code`, valid for `hours`.
MailText registrationMail(std::string_view code, int hours, MailLanguage language);
/// The mail with the code that resets a password, valid for `minutes`.
MailText passwordResetMail(std::string_view code, int minutes, MailLanguage language);

}  // namespace vorenta::server
