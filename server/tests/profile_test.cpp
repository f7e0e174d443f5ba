// The profile, linking an e-mail, and deleting an account.
#include <sodium.h>

#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

class ProfileTest : public BackendTest {};

std::string jpegDataUrl(std::size_t padding = 16) {
  const std::string bytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(padding, 'j');
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return "data:image/jpeg;base64," + text;
}

TEST_P(ProfileTest, NameAndPhotoChangeAndClear) {
  const auto anna = registerUser();
  const std::string photo = jpegDataUrl();
  auto answer = post("/api/me/profile", {{"name", " Анна "}, {"avatar", photo}}, anna.access);
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(answer.body["user"]["name"], "Анна");
  EXPECT_EQ(answer.body["user"]["avatar"], photo);

  // Only the members sent change; an empty name and a null photo clear them.
  answer = post("/api/me/profile", {{"name", ""}}, anna.access);
  EXPECT_FALSE(answer.body["user"].contains("name"));
  EXPECT_EQ(answer.body["user"]["avatar"], photo);
  answer = post("/api/me/profile", {{"avatar", nullptr}}, anna.access);
  EXPECT_TRUE(answer.body["user"]["avatar"].is_null());
  EXPECT_EQ(get("/api/me", anna.access).body, answer.body["user"]);
}

TEST_P(ProfileTest, ProfileRefusals) {
  const auto anna = registerUser();
  struct Case {
    Json body;
    std::string error;
  } const kCases[] = {
      {{{"name", std::string(61, 'x')}}, "bad_name"},
      {{{"name", "line\nbreak"}}, "bad_name"},
      {{{"name", 60}}, "bad_request"},
      {{{"avatar", "data:image/gif;base64,R0lGODlh"}}, "bad_avatar"},
      {{{"avatar", "data:image/png;base64," + jpegDataUrl().substr(23)}}, "bad_avatar"},
      {{{"avatar", jpegDataUrl(256 << 10)}}, "bad_avatar"},
      {{{"avatar", "https://example.org/a.jpg"}}, "bad_avatar"},
      {{{"avatar", 1}}, "bad_request"},
  };
  for (const auto& c : kCases) {
    const auto answer = post("/api/me/profile", c.body, anna.access);
    EXPECT_EQ(answer.status, 400) << c.body.dump().substr(0, 80);
    EXPECT_EQ(answer.error(), c.error) << c.body.dump().substr(0, 80);
  }
  EXPECT_EQ(post("/api/me/profile", {{"name", "x"}}).status, 401);
}

TEST_P(ProfileTest, AnEmailMakesAPhoneAccountSignInByPassword) {
  const auto phone = signInByPhone("+79161234567");
  registerUser("taken@example.org");
  clock_.advance(kMinute);
  const std::string stepUpCode =
      post("/api/me/step-up/start", Json::object(), phone.access).body.value("testCode", "");
  struct Case {
    Json body;
    int status;
    std::string error;
  } const kCases[] = {
      {{{"email", "nobody"}, {"password", "correct horse"}}, 400, "bad_email"},
      {{{"email", "anna@example.org"}, {"password", "short"}}, 400, "weak_password"},
      // Whether an address is taken is told only after the step-up.
      {{{"email", "Taken@example.org"}, {"password", "correct horse"}}, 403, "step_up_required"},
      {{{"email", "Taken@example.org"}, {"password", "correct horse"}, {"stepUpCode", stepUpCode}},
       409,
       "email_taken"},
  };
  for (const auto& c : kCases) {
    const auto answer = post("/api/me/attach-email", c.body, phone.access);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_EQ(answer.error(), c.error) << c.body.dump();
  }

  clock_.advance(kMinute);
  const std::string nextCode =
      post("/api/me/step-up/start", Json::object(), phone.access).body.value("testCode", "");
  const auto linked =
      post("/api/me/attach-email",
           {{"email", "Anna@example.org"}, {"password", "correct horse"}, {"stepUpCode", nextCode}},
           phone.access);
  ASSERT_EQ(linked.status, 200) << linked.text;
  EXPECT_EQ(linked.body["user"]["email"], "anna@example.org");
  EXPECT_EQ(linked.body["user"]["contactEmail"], "anna@example.org");
  EXPECT_EQ(linked.body["user"]["phone"], "+79161234567");
  const auto login =
      post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}});
  EXPECT_EQ(login.body["user"]["phone"], "+79161234567");
}

TEST_P(ProfileTest, DeletionNeedsThePasswordOfAnAccountThatHasOne) {
  const auto anna = registerUser("anna@example.org", "correct horse");
  ASSERT_EQ(send("PUT", "/api/sync",
                 R"({"data":{"version":1,"habits":[],"entries":{}},"updatedAt":1})", anna.access)
                .status,
            200);

  const auto wrong = post("/api/me/delete", {{"password", "wrong horse"}}, anna.access);
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.error(), "wrong_password");
  EXPECT_EQ(post("/api/me/delete", {{"password", ""}}, anna.access).error(), "step_up_required");
  EXPECT_EQ(get("/api/me", anna.access).status, 200);

  ASSERT_EQ(post("/api/me/delete", {{"password", "correct horse"}}, anna.access).status, 200);
  EXPECT_EQ(get("/api/me", anna.access).status, 401);
  EXPECT_EQ(post("/api/auth/refresh", {{"refresh", anna.refresh}}).status, 401);
  EXPECT_EQ(post("/api/auth/login", {{"email", "anna@example.org"}, {"password", "correct horse"}})
                .error(),
            "bad_credentials");
  // The address is free again, and the new account starts with no copy.
  const auto again = registerUser("anna@example.org", "correct horse");
  EXPECT_TRUE(get("/api/sync", again.access).body["data"].is_null());
}

VORENTA_ON_EVERY_BACKEND(ProfileTest);

}  // namespace
}  // namespace vorenta::server::testing
