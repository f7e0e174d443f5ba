/*
 * Picks the language of a mail and builds its subject and body as finished text. mailLanguageOf
 * tries the language named in the request body, then walks the Accept-Language list, and falls
 * back to Russian. The two mail builders take that choice and set the code and its lifetime into
 * the Russian or English wording. Nothing is sent from here and no state is kept between calls.
 */
#include "services/mail_texts.hpp"

#include <algorithm>
#include <cctype>

namespace vorenta::server {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Without a dash, find gives npos and substr keeps the whole tag, so "en" and "EN-gb" both come
// down to "en". Another language, "*" or an empty text gives none, and the caller moves on to its
// next source.
std::optional<MailLanguage> languageNamed(std::string_view tag) {
  // "ru", "ru-RU", "en-GB": the primary subtag decides.
  const std::string primary = lowered(tag.substr(0, tag.find('-')));
  if (primary == "ru") return MailLanguage::Russian;
  if (primary == "en") return MailLanguage::English;
  return std::nullopt;
}

// "q=0", "q=0.0", "q=0.000" refuse the tag.
bool refused(std::string_view parameters) {
  const std::string text = lowered(trimmed(parameters));
  if (!text.starts_with("q=")) return false;
  const std::string_view weight = std::string_view(text).substr(2);
  // Only zeros and dots refuse: "0.000" does, "0.5" does not because of its 5, and neither does an
  // empty weight.
  return !weight.empty() && weight.find_first_not_of("0.") == std::string_view::npos;
}

}  // namespace

MailLanguage mailLanguageOf(const std::optional<std::string>& bodyLanguage,
                            std::string_view acceptLanguage) {
  if (bodyLanguage) {
    // A body language that is neither Russian nor English is no error; the header then decides.
    if (const auto named = languageNamed(*bodyLanguage)) return *named;
  }
  // Browsers list the languages by preference; the weights only confirm the order.
  std::string_view rest = acceptLanguage;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // Each pass cuts one item off the front, and the last leaves rest empty, which ends the loop.
    // In "fr, en;q=0, ru;q=0.5" the first is unknown, the second refused, and the third gives
    // Russian.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const auto semicolon = item.find(';');
    const auto named = languageNamed(trimmed(item.substr(0, semicolon)));
    if (!named) continue;
    if (semicolon != std::string_view::npos && refused(item.substr(semicolon + 1))) continue;
    return *named;
  }
  return MailLanguage::Russian;
}

MailText registrationMail(std::string_view code, int hours, MailLanguage language) {
  // The code stays text throughout, so leading zeros reach the reader: "004217" is not shortened.
  const std::string digits(code);
  const std::string valid = std::to_string(hours);
  if (language == MailLanguage::English) {
    return {"Vorenta: your code " + digits,
            "Your code to confirm this email address in Vorenta: " + digits +
                "\n\nEnter it in the sign-up window. It is valid for " + valid +
                " hours.\n\nIf you did not sign up for Vorenta, ignore this message: without the "
                "code nobody can use your address."};
  }
  return {"Ворента: ваш код " + digits,
          "Код для подтверждения почты в Воренте: " + digits +
              "\n\nВведите его в окне регистрации. Код действует " + valid +
              " ч.\n\nЕсли вы не регистрировались в Воренте, проигнорируйте это письмо: "
              "без кода никто не сможет воспользоваться вашим адресом."};
}

// The unit is part of the wording, so the lifetime must come in minutes here but in hours for
// registrationMail.
MailText passwordResetMail(std::string_view code, int minutes, MailLanguage language) {
  const std::string digits(code);
  const std::string valid = std::to_string(minutes);
  if (language == MailLanguage::English) {
    return {"Vorenta: password reset code " + digits,
            "Your code to set a new Vorenta password: " + digits +
                "\n\nEnter it in the sign-in window with your new password. It is valid for " +
                valid +
                " minutes.\n\nIf you did not ask for a new password, ignore this message: your "
                "password stays as it is."};
  }
  return {"Ворента: код для сброса пароля " + digits,
          "Код для нового пароля в Воренте: " + digits +
              "\n\nВведите его в окне входа вместе с новым паролем. Код действует " + valid +
              " мин.\n\nЕсли вы не просили сбросить пароль, проигнорируйте это письмо: "
              "пароль останется прежним."};
}

}  // namespace vorenta::server
