// libFuzzer target for everything the server reads from a request body before it touches the
// database: the streaming push reader (checked against the engine's own parser and document
// check), the small-body reader and the typed-value checks. Run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "checks/errors.hpp"
#include "checks/request_body.hpp"
#include "checks/sync_body.hpp"
#include "checks/validation.hpp"
#include "vorenta/json.hpp"
#include "vorenta/model.hpp"

namespace {

using namespace vorenta;
using namespace vorenta::server;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The reader must agree with parsing the whole body into a tree: the same verdict on the
// document, and a slice that parses to the same value as the tree's `data` member.
void checkPushReader(std::string_view body) {
  const auto reading = readSyncPush(body);
  const auto tree = parseJson(body);
  const JsonValue* data = tree && tree->IsObject() ? findMember(*tree, "data") : nullptr;

  if (const auto* push = std::get_if<SyncPush>(&reading)) {
    const auto slice = parseJson(push->data);
    require(slice.has_value() && isAcceptableDocument(*slice));
    // The tree may be refused for depth alone: the body is one level deeper than the document.
    if (tree) require(data && writeJson(*data) == writeJson(*slice));
    return;
  }
  switch (std::get<SyncBodyFault>(reading)) {
    case SyncBodyFault::BadDocument:
      require(tree && !(data && isAcceptableDocument(*data)));
      break;
    case SyncBodyFault::BadRequest:
      require(tree && !tree->IsObject());
      break;
    case SyncBodyFault::BadJson: {
      // Refusals the engine does not make: bad UTF-8, a raw NUL, a byte-order mark.
      const bool stricter = !vorenta::isValidUtf8(body) ||
                            body.find('\0') != std::string_view::npos ||
                            (!body.empty() && static_cast<unsigned char>(body[0]) >= 0x80);
      require(!tree || stricter);
      break;
    }
    case SyncBodyFault::BadStamp:
      require(tree && data && isAcceptableDocument(*data));
      break;
  }
}

void checkSmallBody(std::string_view text) {
  try {
    const auto body = RequestBody::parse(text);
    for (const char* name : {"email", "password", "name", "avatar", "phone", "code", "refresh"}) {
      try {
        (void)body.text(name);
      } catch (const Refusal&) {
      }
    }
    try {
      (void)body.integer("id");
    } catch (const Refusal&) {
    }
  } catch (const Refusal& refusal) {
    require(refusal.failure() == Failure::BadJson || refusal.failure() == Failure::BadRequest);
  }
}

void checkValues(std::string_view text) {
  if (const auto email = normaliseEmail(text)) require(normaliseEmail(*email) == email);
  if (const auto phone = normalisePhone(text)) {
    require(normalisePhone(*phone) == phone && phone->size() >= 11 && phone->size() <= 16);
  }
  if (const auto name = normaliseName(text, 60)) {
    require(codePointCount(*name) <= 60 && vorenta::isValidUtf8(*name));
  }
  (void)isAcceptablePassword(text, 1024);
  (void)isAcceptableAvatar(text, 256 << 10);
  (void)isSixDigits(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkPushReader(text);
  checkSmallBody(text);
  checkValues(text);
  return 0;
}
