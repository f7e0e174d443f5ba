#include "checks/validation.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <string>

namespace vorenta::server {

namespace {

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decodes one code point at `i`; gives -1 for an invalid sequence.
long decodeAt(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  long point = 0;
  long minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  if (i + static_cast<std::size_t>(length) > text.size()) return -1;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) return -1;
    point = (point << 6) | (next & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
  i += static_cast<std::size_t>(length);
  return point;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (decodeAt(text, i) < 0) return false;
  }
  return true;
}

std::size_t codePointCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::optional<std::string> normaliseEmail(std::string_view text) {
  const std::string_view address = trimSpace(text);
  if (address.size() < 3 || address.size() > 254 || !isValidUtf8(address)) return std::nullopt;
  const auto at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at > 64 ||
      address.find('@', at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view domain = address.substr(at + 1);
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size() ||
      domain.find("..") != std::string_view::npos || domain.front() == '-') {
    return std::nullopt;
  }
  std::string normal;
  normal.reserve(address.size());
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
        c == '(' || c == ')' || c == '[' || c == ']' || c == '\\') {
      return std::nullopt;
    }
    normal.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return normal;
}

std::optional<std::string> normalisePhone(std::string_view text) {
  const std::string_view typed = trimSpace(text);
  if (typed.size() > 40) return std::nullopt;
  bool international = false;
  std::string digits;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (isDigit(c)) {
      digits.push_back(c);
    } else if (c == '+' && i == 0) {
      international = true;
    } else if (c != ' ' && c != '-' && c != '(' && c != ')' && c != '.') {
      return std::nullopt;
    }
  }
  if (!international) {
    if (digits.size() == 10) {
      digits = "7" + digits;
    } else if (digits.size() == 11 && digits.front() == '8') {
      digits.front() = '7';
    }
  }
  if (digits.size() < 10 || digits.size() > 15 || digits.front() == '0') return std::nullopt;
  return "+" + digits;
}

bool isAcceptablePassword(std::string_view password, std::size_t maxBytes) {
  return password.size() <= maxBytes && isValidUtf8(password) && codePointCount(password) >= 8;
}

std::optional<std::string> normaliseName(std::string_view text, std::size_t maxChars) {
  const std::string_view name = trimSpace(text);
  if (!isValidUtf8(name) || codePointCount(name) > maxChars) return std::nullopt;
  for (std::size_t i = 0; i < name.size();) {
    const long point = decodeAt(name, i);
    if (point < 0x20 || point == 0x7F || (point >= 0x80 && point < 0xA0)) return std::nullopt;
  }
  return std::string(name);
}

bool isAcceptableAvatar(std::string_view dataUrl, std::size_t maxBytes) {
  struct Kind {
    std::string_view prefix;
    std::string_view signature;
  };
  static constexpr std::array<Kind, 3> kKinds{{
      {"data:image/jpeg;base64,", std::string_view("\xFF\xD8\xFF", 3)},
      {"data:image/png;base64,", std::string_view("\x89PNG\r\n\x1A\n", 8)},
      {"data:image/webp;base64,", "RIFF"},
  }};
  if (dataUrl.size() > maxBytes) return false;
  for (const auto& kind : kKinds) {
    if (!dataUrl.starts_with(kind.prefix)) continue;
    const auto bytes = decodeBase64(dataUrl.substr(kind.prefix.size()));
    if (!bytes || !std::string_view(*bytes).starts_with(kind.signature)) return false;
    // A WebP file is a RIFF container whose form type, after the size, is "WEBP".
    if (kind.signature == "RIFF") return bytes->size() >= 12 && bytes->compare(8, 4, "WEBP") == 0;
    return true;
  }
  return false;
}

bool isSixDigits(std::string_view code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), isDigit);
}

}  // namespace vorenta::server
