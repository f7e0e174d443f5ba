/*
 * Builds a quoted HTTP entity tag for one version of an account's copy, and tells whether an
 * If-None-Match value names that tag, so that an unchanged copy can be recognised.
 */
#include "services/copy_tag.hpp"

#include <array>
#include <charconv>

#include "services/crypto.hpp"

namespace vorenta::server {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // For " ab " the first kept index is 1 and the last 2, giving a length of 2.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view withoutWeakMark(std::string_view tag) {
  if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
  return tag;
}

}  // namespace

std::string copyTag(AccountId account, const CopyVersion& version) {
  std::array<char, 32> stamp{};
  const auto written = std::to_chars(stamp.data(), stamp.data() + stamp.size(), version.updatedAt);
  const std::string_view stampText(stamp.data(),
                                   static_cast<std::size_t>(written.ptr - stamp.data()));
  // The account and the version's row and time tell copies apart that carry one stamp: two
  // accounts', or a row id SQLite hands out again after an account's rows are gone.
  const auto digest = keyDigest(std::to_string(account) + ':' + std::to_string(version.id) + ':' +
                                std::to_string(version.storedAt) + ':' + std::string(stampText));
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string tag = "\"" + std::string(stampText) + "-";
  // Eight digest bytes become 16 hex digits, high half first: byte 0x3f adds "3f".
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = static_cast<unsigned char>(digest[i]);
    tag += kHex[byte >> 4];
    tag += kHex[byte & 0xf];
  }
  return tag + "\"";
}

bool namesTag(std::string_view ifNoneMatch, std::string_view tag) {
  if (trimmed(ifNoneMatch) == "*") return true;
  // If-None-Match compares weakly, so W/"x" and "x" match; the mark comes off both sides.
  const auto wanted = withoutWeakMark(tag);
  while (!ifNoneMatch.empty()) {
    const auto comma = ifNoneMatch.find(',');
    // Without a comma the count is npos, and substr takes all that remains as the last item.
    const auto item = trimmed(ifNoneMatch.substr(0, comma));
    if (withoutWeakMark(item) == wanted) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace vorenta::server
