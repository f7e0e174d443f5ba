#include "bridge.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app_identity.hpp"
#include "asset_fixture.hpp"
#include "host_config.hpp"
#include "navigation.hpp"
#include "vorenta/content_policy.hpp"

namespace vorenta::host {
namespace {

TEST(BridgeMessageTest, ReadsKnownCommandsOnly) {
  struct Row {
    const char* json;
    std::optional<BridgeCommandKind> kind;
    const char* title;
    const char* body;
  } rows[] = {
      {R"({"command":"notify","title":"Пить воду","body":"8 стаканов"})", BridgeCommandKind::Notify,
       "Пить воду", "8 стаканов"},
      {R"({"command":"notify","title":"T"})", BridgeCommandKind::Notify, "T", ""},
      {R"({"command":"notify","title":"T","body":42,"extra":[1]})", BridgeCommandKind::Notify, "T",
       ""},
      {R"({"command":"requestPermission"})", BridgeCommandKind::RequestPermission, "", ""},
      {R"({"command":"permissionState","title":"x"})", BridgeCommandKind::PermissionState, "", ""},
      {R"({"command":"notify"})", std::nullopt, "", ""},
      {R"({"command":"notify","title":null})", std::nullopt, "", ""},
      {R"({"command":"openFile","path":"/etc/passwd"})", std::nullopt, "", ""},
      {R"({"command":7})", std::nullopt, "", ""},
      {R"(["notify","T"])", std::nullopt, "", ""},
      {R"("notify")", std::nullopt, "", ""},
      {"null", std::nullopt, "", ""},
      {"", std::nullopt, "", ""},
      {R"({"command":"notify","title":"T")", std::nullopt, "", ""},
      {"{\"command\":\"notify\",\"title\":\"\xFF\"}", std::nullopt, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    const auto command = parseBridgeMessage(row.json);
    ASSERT_EQ(command.has_value(), row.kind.has_value());
    if (!command) continue;
    EXPECT_EQ(command->kind, *row.kind);
    EXPECT_EQ(command->title, row.title);
    EXPECT_EQ(command->body, row.body);
  }
}

TEST(BridgeMessageTest, SurvivesDeeplyNestedInput) {
  const std::string nested = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(parseBridgeMessage(nested), std::nullopt);
}

TEST(NotificationTest, TheBodyIsEscapedForAServerThatReadsMarkup) {
  struct Row {
    const char* body;
    bool markup;
    const char* sent;
  } const rows[] = {
      {"Чай & <b>книга</b>", true, "Чай &amp; &lt;b&gt;книга&lt;/b&gt;"},
      {R"(say "hi" & 'bye')", true, "say &quot;hi&quot; &amp; &apos;bye&apos;"},
      {"&amp;", true, "&amp;amp;"},
      {"Вода 💧", true, "Вода 💧"},
      {"Чай & <b>книга</b>", false, "Чай & <b>книга</b>"},
      {"", true, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(notificationBody(row.body, row.markup), row.sent) << row.body << " " << row.markup;
  }
}

TEST(BridgeScriptTest, EmbedsTheOriginAsTextAndTheTransportAsCode) {
  const std::string transport = "(message) => sendSomehow(message, '__ORIGIN__')";
  const std::string script = bridgeScript("vorenta://app", transport);
  EXPECT_NE(script.find(R"(const origin = "vorenta://app";)"), std::string::npos);
  // The transport goes in as it stands, placeholders inside it included.
  EXPECT_NE(script.find("const transport = (" + transport + ");"), std::string::npos);
  EXPECT_EQ(script.find("__TRANSPORT__"), std::string::npos);
  // An origin is embedded as a string literal, never as code.
  EXPECT_NE(bridgeScript(R"(x"; alert(1); ")", "f").find(R"("x\"; alert(1); \"")"),
            std::string::npos);
}

TEST(BridgeHandlingTest, AnswersTheAppOriginWithAllowedCommandsOnly) {
  const CapabilitySet capabilities{"vorenta://app",
                                   {"notify", "permissionState", "signInInBrowser", "colorScheme"},
                                   "http://127.0.0.1:8787"};
  const std::string notify = R"({"command":"notify","title":"Пить воду","body":"8 стаканов"})";
  struct Row {
    const char* name;
    std::string json;
    const char* page;
    std::optional<std::string> answer;
    std::optional<std::string> refusal;
    bool notifies;
    std::optional<std::string> signIn = std::nullopt;
    std::optional<ColorScheme> scheme = std::nullopt;
  } rows[] = {
      {"dark colours", R"({"command":"colorScheme","scheme":"dark"})", "vorenta://app/",
       std::nullopt, std::nullopt, false, std::nullopt, ColorScheme::Dark},
      {"light colours", R"({"command":"colorScheme","scheme":"light"})", "vorenta://app/",
       std::nullopt, std::nullopt, false, std::nullopt, ColorScheme::Light},
      {"the desktop's colours", R"({"command":"colorScheme","scheme":"system"})", "vorenta://app/",
       std::nullopt, std::nullopt, false, std::nullopt, ColorScheme::System},
      // The page resolves its own themes (AMOLED is dark); anything else is not a scheme.
      {"a theme name", R"({"command":"colorScheme","scheme":"amoled"})", "vorenta://app/",
       std::nullopt, "unknown command", false},
      {"colours without a scheme", R"({"command":"colorScheme","scheme":true})", "vorenta://app/",
       std::nullopt, "unknown command", false},
      {"colours from a page elsewhere", R"({"command":"colorScheme","scheme":"dark"})",
       "https://phish.example/", std::nullopt, "not available on this page", false},
      {"sign-in at the server",
       R"({"command":"signInInBrowser","url":"http://127.0.0.1:8787/api/auth/oauth/vk/start"})",
       "vorenta://app/", std::nullopt, std::nullopt, false,
       "http://127.0.0.1:8787/api/auth/oauth/vk/start"},
      {"sign-in elsewhere", R"({"command":"signInInBrowser","url":"https://evil.example/"})",
       "vorenta://app/", std::nullopt, "not a sign-in address of the sync server", false},
      {"sign-in at a look-alike",
       R"({"command":"signInInBrowser","url":"http://127.0.0.1:87870/x"})", "vorenta://app/",
       std::nullopt, "not a sign-in address of the sync server", false},
      {"sign-in without address", R"({"command":"signInInBrowser"})", "vorenta://app/",
       std::nullopt, "unknown command", false},
      {"notification", notify, "vorenta://app/index.html", std::nullopt, std::nullopt, true},
      {"permission", R"({"command":"permissionState"})", "vorenta://app/index.html?demo", "granted",
       std::nullopt, false},
      {"command not granted", R"({"command":"requestPermission"})", "vorenta://app/", std::nullopt,
       "unknown command", false},
      {"unknown command", R"({"command":"openFile"})", "vorenta://app/", std::nullopt,
       "unknown command", false},
      {"not JSON", "{", "vorenta://app/", std::nullopt, "unknown command", false},
      {"page elsewhere", notify, "https://phish.example/vorenta://app/", std::nullopt,
       "not available on this page", false},
      {"no page yet", notify, "", std::nullopt, "not available on this page", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const BridgeOutcome outcome = handleBridgeMessage(row.json, row.page, capabilities);
    EXPECT_EQ(outcome.answer, row.answer);
    EXPECT_EQ(outcome.refusal, row.refusal);
    EXPECT_EQ(outcome.browserSignIn, row.signIn);
    EXPECT_EQ(outcome.colorScheme, row.scheme);
    ASSERT_EQ(outcome.notification.has_value(), row.notifies);
    if (row.notifies) {
      EXPECT_EQ(outcome.notification->title, "Пить воду");
      EXPECT_EQ(outcome.notification->body, "8 стаканов");
    }
  }
}

TEST(OriginTest, MatchesSchemeHostAndPortExactly) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"vorenta://app", "vorenta://app", true},
      {"vorenta://app/", "vorenta://app", true},
      {"vorenta://app/index.html?demo", "vorenta://app", true},
      {"vorenta://app?x", "vorenta://app", true},
      {"vorenta://app.evil/", "vorenta://app", false},
      {"vorenta://apple/", "vorenta://app", false},
      {"vorenta://app@evil/", "vorenta://app", false},
      {"https://oauth.example/vorenta://app/", "vorenta://app", false},
      {"http://localhost:5180/", "http://localhost:5180", true},
      {"http://localhost:51800/", "http://localhost:5180", false},
      {"", "vorenta://app", false},
      {"vorenta://app", "", false},
  };
  for (const auto& [address, origin, expected] : cases) {
    EXPECT_EQ(isOnOrigin(address, origin), expected) << address << " on " << origin;
  }
}

TEST(NavigationTest, NewWindowsOpenOnlyWhenTheUserAsked) {
  const std::tuple<const char*, Initiator, LinkAction> cases[] = {
      {"https://t.me/vorenta_bot?start=abc", Initiator::UserGesture, LinkAction::OpenInBrowser},
      {"HTTP://example.com/", Initiator::UserGesture, LinkAction::OpenInBrowser},
      {"mailto:team@example.com", Initiator::UserGesture, LinkAction::OpenInBrowser},
      {"https://t.me/vorenta_bot?start=abc", Initiator::Script, LinkAction::Ignore},
      {"mailto:team@example.com", Initiator::Script, LinkAction::Ignore},
      // The legal pages come with the app: shown beside it, never in the browser.
      {"vorenta://app/privacy.html", Initiator::UserGesture, LinkAction::ShowPage},
      {"vorenta://app/terms.html#en", Initiator::UserGesture, LinkAction::ShowPage},
      {"vorenta://app/terms.html", Initiator::Script, LinkAction::Ignore},
      // The app itself never opens a second time.
      {"vorenta://app/", Initiator::UserGesture, LinkAction::Ignore},
      {"vorenta://app/index.html?demo", Initiator::UserGesture, LinkAction::Ignore},
      {"vorenta://apple/terms.html", Initiator::UserGesture, LinkAction::Ignore},
      {"file:///etc/passwd", Initiator::UserGesture, LinkAction::Ignore},
      {"javascript:alert(1)", Initiator::UserGesture, LinkAction::Ignore},
      {"about:blank", Initiator::UserGesture, LinkAction::Ignore},
      {"", Initiator::UserGesture, LinkAction::Ignore},
      {"no scheme at all", Initiator::UserGesture, LinkAction::Ignore},
  };
  for (const auto& [address, initiator, action] : cases) {
    EXPECT_EQ(newWindowAction(address, initiator, kAppOrigin), action) << address;
  }
}

TEST(NavigationTest, ThePageWindowStaysOnTheAppOriginAndLeadsBackToTheApp) {
  const std::pair<const char*, LinkAction> cases[] = {
      {"vorenta://app/privacy.html", LinkAction::StayInWindow},
      {"vorenta://app/terms.html#en", LinkAction::StayInWindow},
      {"vorenta://app/landing.html", LinkAction::StayInWindow},
      {"vorenta://app/", LinkAction::ReturnToApp},
      {"vorenta://app", LinkAction::ReturnToApp},
      {"vorenta://app/index.html#top", LinkAction::ReturnToApp},
      {"vorenta://app/index.htmlx", LinkAction::StayInWindow},
      {"https://example.com/", LinkAction::OpenInBrowser},
      {"file:///etc/passwd", LinkAction::Ignore},
  };
  for (const auto& [address, action] : cases) {
    EXPECT_EQ(pageWindowAction(address, kAppOrigin), action) << address;
  }
}

TEST(NavigationTest, TheWindowStaysOnTheAppOrigin) {
  const std::pair<const char*, LinkAction> cases[] = {
      {"vorenta://app/index.html?oauth=1", LinkAction::StayInWindow},
      {"vorenta://app", LinkAction::StayInWindow},
      {"blob:vorenta://app/1234", LinkAction::StayInWindow},
      {"about:blank", LinkAction::StayInWindow},
      {"https://oauth.yandex.ru/authorize", LinkAction::OpenInBrowser},
      {"http://127.0.0.1:8787/api/auth/vk", LinkAction::OpenInBrowser},
      {"mailto:team@example.com", LinkAction::OpenInBrowser},
      {"tel:+70000000000", LinkAction::OpenInBrowser},
      {"vorenta://apple/", LinkAction::Ignore},
      {"blob:https://evil.example/1234", LinkAction::Ignore},
      {"data:text/html,<script>alert(1)</script>", LinkAction::Ignore},
      {"about:srcdoc", LinkAction::Ignore},
      {"file:///etc/passwd", LinkAction::Ignore},
      {"ftp://example.com/", LinkAction::Ignore},
  };
  for (const auto& [address, action] : cases) {
    EXPECT_EQ(navigationAction(address, kAppOrigin), action) << address;
  }
}

TEST(HostConfigTest, HoldsTheOneWindow) {
  testing::FixtureTable fixture;
  fixture.add("/index.html", "<!doctype html>");
  std::string error;
  const auto config =
      buildHostConfig(fixture.table(), {std::nullopt, "https://sync.example/"}, error);
  ASSERT_TRUE(config.has_value()) << error;
  const WindowSettings& window = config->window;
  EXPECT_EQ(window.title, "Ворента — трекер привычек");
  EXPECT_EQ(std::pair(window.width, window.height), std::pair(880, 760));
  EXPECT_EQ(std::pair(window.minWidth, window.minHeight), std::pair(360, 520));
  EXPECT_FALSE(window.zoomByKeyboardAndWheel);
  EXPECT_EQ(config->startAddress(), "vorenta://app/index.html");
  EXPECT_EQ(config->productName, "Vorenta");
  EXPECT_EQ(config->identifier, "ru.vorenta.Vorenta");
  EXPECT_EQ(config->contentSecurityPolicy, contentSecurityPolicy("https://sync.example"));
  EXPECT_EQ(config->capabilities.origin, "vorenta://app");
  EXPECT_TRUE(config->capabilities.allows("notify"));
  EXPECT_FALSE(config->capabilities.allows("openFile"));
}

TEST(HostConfigTest, RefusesATableWithoutAStartPage) {
  std::string error;
  testing::FixtureTable broken;
  broken.addRaw("/index.html", "garbage", 10);
  EXPECT_FALSE(buildHostConfig(broken.table(), {}, error));
  EXPECT_NE(error.find("/index.html"), std::string::npos);
  EXPECT_FALSE(buildHostConfig(AssetTable{}, {}, error));
  // A development build loads the dev server and carries no table.
  const auto dev = buildHostConfig(AssetTable{}, {"http://localhost:5180", ""}, error);
  ASSERT_TRUE(dev.has_value());
  EXPECT_EQ(dev->startAddress(), "http://localhost:5180/index.html");
  EXPECT_EQ(dev->capabilities.origin, "http://localhost:5180");
}

TEST(HostConfigTest, KeepsTheDevelopmentProfileApart) {
  std::string error;
  testing::FixtureTable fixture;
  fixture.add("/index.html", "<!doctype html>");
  const auto release = buildHostConfig(fixture.table(), {}, error);
  const auto dev = buildHostConfig(AssetTable{}, {"http://localhost:5180", ""}, error);
  ASSERT_TRUE(release && dev);
  const auto released = release->profileFolders("/home/u/.local/share", "/home/u/.cache");
  EXPECT_EQ(released.data, "/home/u/.local/share/vorenta");
  EXPECT_EQ(released.cache, "/home/u/.cache/vorenta");
  const auto developed = dev->profileFolders("/home/u/.local/share", "/home/u/.cache");
  EXPECT_EQ(developed.data, "/home/u/.local/share/vorenta-dev");
  EXPECT_EQ(developed.cache, "/home/u/.cache/vorenta-dev");
}

}  // namespace
}  // namespace vorenta::host
