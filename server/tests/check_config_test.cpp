// vorenta-server --check-config: each broken setting is reported by its name and stops the
// check; sound settings are described, without their secrets, and pass.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/check_config.hpp"
#include "storage/migrations.hpp"
#include "storage/sqlite/sqlite_storage.hpp"
#include "test_server.hpp"

namespace vorenta::server::testing {
namespace {

// Runs the configuration check inside the test process and looks at its status and at the two
// texts it writes. Flags and a map of variables go into check(), which hands them to checkConfig
// and returns a CheckResult. The fixture lends each test a directory of its own, where writeFile
// puts certificates, secrets, settings files or databases. One table lists settings that must fail
// and runs as a parameterized test, while the single tests cover several faults together, a newer
// schema, sound settings and bare defaults. Expectations search for fragments of the output, so
// wording around them may change freely.
struct CheckResult {
  int status = -1;
  std::string out;
  std::string errors;
};

// The variables come from the map instead of the real environment, so settings on the machine
// running the tests cannot change a result.
CheckResult check(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& variables = {}) {
  const Environment environment = [&](const char* name) -> std::optional<std::string> {
    // A name missing from the map reads as unset, which differs from a variable set to an empty
    // text.
    if (const auto found = variables.find(name); found != variables.end()) return found->second;
    return std::nullopt;
  };
  std::ostringstream out;
  std::ostringstream errors;
  CheckResult result;
  result.status = checkConfig(args, environment, out, errors);
  result.out = out.str();
  result.errors = errors.str();
  return result;
}

std::string writeFile(const std::string& dir, const std::string& name, const std::string& content) {
  std::string path = dir + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, so the content is flushed and
  // the file closed before the path is returned. A file of the same name is overwritten.
  std::ofstream(path) << content;
  return path;
}

class CheckConfigTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& content) const {
    return writeFile(dir_.path(), name, content);
  }
  // Gives a whole flag, not a path, and creates nothing. Tests that prepare the database
  // beforehand spell out the same vorenta.db name, so the two must stay in step.
  std::string database() const { return "--database=sqlite:" + dir_.path() + "/vorenta.db"; }
  TempDir dir_;
};

// A broken setting, the flags that break it, and the name its message must give.
struct BrokenSetting {
  const char* name;
  // A function instead of a ready list, because the table is built before any test has its
  // directory. Lambdas without captures convert to this pointer.
  std::vector<std::string> (*flags)(const std::string& dir);
  const char* named;
  const char* problem;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenSetting. Without it, failures would print the struct as raw bytes.
void PrintTo(const BrokenSetting& setting, std::ostream* out) {
  *out << setting.name;
}

class BrokenSettingTest : public CheckConfigTest,
                          public ::testing::WithParamInterface<BrokenSetting> {};

// A row's name becomes part of a test's name, so it must be unique and hold only letters, digits
// and underscores. The first row fails because 70000 is above 65535, the highest TCP port.
const BrokenSetting kBrokenSettings[] = {
    {"ListenPort",
     [](const std::string&) { return std::vector<std::string>{"--listen=127.0.0.1:70000"}; },
     "--listen", "expected host:port"},
    {"TlsFilesMissing",
     [](const std::string& dir) {
       return std::vector<std::string>{"--tls-cert=" + dir + "/no-cert.pem",
                                       "--tls-key=" + dir + "/no-key.pem"};
     },
     "VORENTA_TLS_CERT (--tls-cert)", "cannot read"},
    {"TlsCertificateNotPem",
     [](const std::string& dir) {
       // Both files exist and can be read, so the complaint has to come from their content, unlike
       // in the row before.
       return std::vector<std::string>{"--tls-cert=" + writeFile(dir, "cert.pem", "not pem\n"),
                                       "--tls-key=" + writeFile(dir, "key.pem", "not pem\n")};
     },
     "VORENTA_TLS_CERT (--tls-cert)", "no PEM certificate"},
    {"GatewayUnreachable",
     [](const std::string&) {
       // Port 1 on loopback: nothing listens there.
       return std::vector<std::string>{"--sms-gateway=http://127.0.0.1:1/send"};
     },
     "VORENTA_SMS_GATEWAY (--sms-gateway)", "cannot reach 127.0.0.1:1"},
    {"MailGatewayUnreachable",
     [](const std::string&) {
       return std::vector<std::string>{"--sms-gateway=https://sms.example.org/send",
                                       "--mail-gateway=http://127.0.0.1:1/send"};
     },
     "VORENTA_MAIL_GATEWAY (--mail-gateway)", "cannot reach 127.0.0.1:1"},
    {"DatabaseOfAnotherProgram",
     [](const std::string& dir) {
       return std::vector<std::string>{"--database=sqlite:" +
                                       writeFile(dir, "notes.db", "plain text, no database")};
     },
     "VORENTA_DATABASE (--database)", "not an SQLite database"},
    {"PasswordFileMissing",
     [](const std::string& dir) {
       // The password file is never written, and the row expects a complaint about that file, not
       // about reaching db.internal.
       return std::vector<std::string>{"--database=postgresql://vorenta@db.internal/vorenta",
                                       "--database-password-file=" + dir + "/db-password"};
     },
     "VORENTA_DATABASE_PASSWORD_FILE (--database-password-file)", "cannot read"},
    // A loopback listener behind a proxy serves everyone the proxy lets in.
    {"TestModeBehindAProxy",
     [](const std::string&) { return std::vector<std::string>{"--trust-forwarded-for"}; },
     "VORENTA_SMS_GATEWAY (--sms-gateway)", "X-Forwarded-For"},
    {"ServerSecretTooShort",
     [](const std::string& dir) {
       // Five characters and a line break: below 32 whether or not the break is counted.
       return std::vector<std::string>{"--server-secret-file=" +
                                       writeFile(dir, "server-secret", "short\n")};
     },
     "VORENTA_SERVER_SECRET_FILE (--server-secret-file)", "at least 32 characters"},
    {"PublicUrlWithoutScheme",
     [](const std::string&) { return std::vector<std::string>{"--public-url=sync.example.org"}; },
     "--public-url", "expected an http or https address"},
};

TEST_P(BrokenSettingTest, FailsNamingTheSetting) {
  std::vector<std::string> args{"--check-config", database()};
  // The row's flags follow the test's own --database, so a row that brings another database relies
  // on the later flag being the one checked.
  for (auto& flag : GetParam().flags(dir_.path())) args.push_back(flag);
  const auto result = check(args);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find(GetParam().named), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(GetParam().problem), std::string::npos) << result.errors;
  EXPECT_EQ(result.out.find("configuration OK"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Settings, BrokenSettingTest, ::testing::ValuesIn(kBrokenSettings),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CheckConfigTest, ReportsEveryBrokenSettingAtOnce) {
  const auto result =
      check({"--check-config", database(), "--tls-cert=/nonexistent/cert.pem",
             "--tls-key=/nonexistent/key.pem", "--sms-gateway=http://127.0.0.1:1/send"});
  EXPECT_EQ(result.status, 2);
  for (const char* name : {"VORENTA_TLS_CERT", "VORENTA_TLS_KEY", "VORENTA_SMS_GATEWAY"}) {
    EXPECT_NE(result.errors.find(name), std::string::npos) << name << "\n" << result.errors;
  }
  // One problem each for the certificate, the key and the gateway. A check that stopped at the
  // first fault would not reach this count.
  EXPECT_NE(result.errors.find("3 problems"), std::string::npos) << result.errors;
}

TEST_F(CheckConfigTest, NewerDatabaseIsRefused) {
  const std::string path = dir_.path() + "/vorenta.db";
  // Creates the schema, then lets go of the storage at once, so the file is closed before it is
  // opened directly below.
  openSqliteStorage(path, 1).reset();
  {
    // A record only a newer server would have written.
    const auto statement = "INSERT INTO schema_migrations VALUES (99, 'from_the_future', 0)";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The number 99 must stay above the last migration this server knows, or the record no longer
    // stands for a newer schema.
    sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const auto result = check({"--check-config", database()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("VORENTA_DATABASE"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("newer"), std::string::npos) << result.errors;
}

TEST_F(CheckConfigTest, SoundSettingsFromTheServiceFilePassWithoutTheirSecrets) {
  // A gateway that takes connections: a listening socket is enough to be reached.
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The constructor already binds and listens, and the
  // system completes connections by itself, so io is never run; the acceptor only has to outlive
  // the check.
  boost::asio::ip::tcp::acceptor gateway(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  const std::string gatewayUrl =
      "http://127.0.0.1:" + std::to_string(gateway.local_endpoint().port()) +
      "/send?key=gateway-secret";
  // With the schema in place the report can say "up to date"; without the file it would speak of
  // creating the database, as the defaults test expects.
  openSqliteStorage(dir_.path() + "/vorenta.db", 1).reset();
  // Mixes a comment line with bare, single-quoted and double-quoted values. The gateway address
  // holds a second equals sign, so a value must run on past it.
  const std::string settings = file("server.env",
                                    "# the service's settings\n"
                                    "VORENTA_PUBLIC_URL=https://sync.example.org\n"
                                    "VORENTA_ALLOWED_ORIGINS=\"https://app.example.org\"\n"
                                    "VORENTA_DATABASE=sqlite:" +
                                        dir_.path() +
                                        "/vorenta.db\n"
                                        "VORENTA_SMS_GATEWAY=" +
                                        gatewayUrl +
                                        "\n"
                                        "VORENTA_SMS_GATEWAY_TOKEN='token-secret'\n"
                                        "VORENTA_MAIL_GATEWAY=" +
                                        gatewayUrl +
                                        "\n"
                                        "VORENTA_MAIL_GATEWAY_TOKEN=mail-secret\n"
                                        "VORENTA_GOOGLE_CLIENT_ID=google-client\n"
                                        "VORENTA_GOOGLE_CLIENT_SECRET=google-secret\n"
                                        "VORENTA_TELEGRAM_BOT_TOKEN=42:bot-secret\n"
                                        "VORENTA_TELEGRAM_BOT_NAME=vorenta_bot\n");
  // The variable names a different database than the file does, and the expected schema line holds
  // only if the file's value wins.
  const auto result = check({"--check-config", "--env-file", settings},
                            {{"VORENTA_DATABASE", "sqlite:/elsewhere/ignored.db"}});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  // The schema is the newest this server knows.
  const std::string schema = "schema " + std::to_string(sqliteMigrations().back().number);
  // Port 8787 is not among the settings and so comes from the defaults. The callback address is
  // the public address with the provider's path added.
  for (const std::string& shown : std::vector<std::string>{
           "listen on 127.0.0.1, port 8787", schema + ", up to date", "https://app.example.org",
           "https://sync.example.org", "gateway at 127.0.0.1:", "sign people in through Google",
           "@vorenta_bot", "https://sync.example.org/api/auth/oauth/google/callback",
           "reset passwords by codes mailed through the gateway at 127.0.0.1:",
           "configuration OK"}) {
    EXPECT_NE(result.out.find(shown), std::string::npos) << shown << "\n" << result.out;
  }
  EXPECT_EQ(result.out.find("not proven"), std::string::npos) << result.out;
  // Covers the key inside the gateway address as well as the separate tokens. Only the report is
  // searched, since the errors were already expected to be empty.
  for (const char* secret :
       {"gateway-secret", "token-secret", "mail-secret", "google-secret", "bot-secret"}) {
    EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
  }
}

TEST_F(CheckConfigTest, DefaultsPassAndSayTheyRunInTestMode) {
  const auto result = check({"--check-config", database()});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.out.find("TEST MODE"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("e-mail ownership is not proven"), std::string::npos) << result.out;
  // Nothing was written to the directory, so the check announces a database still to be created
  // and passes.
  EXPECT_NE(result.out.find("create the SQLite database"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("VORENTA_PUBLIC_URL (--public-url) is not set"), std::string::npos)
      << result.out;
}

TEST_F(CheckConfigTest, UnreadableOrMalformedSettingsFileIsNamed) {
  const auto missing = check({"--check-config", "--env-file=" + dir_.path() + "/none.env"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.errors.find("none.env"), std::string::npos) << missing.errors;

  // Passes the file as a separate argument, where the case above joins it with an equals sign, so
  // both forms are exercised.
  const auto malformed =
      check({"--check-config", "--env-file", file("bad.env", "# settings\nVORENTA_LISTEN\n")});
  EXPECT_EQ(malformed.status, 2);
  EXPECT_NE(malformed.errors.find("bad.env line 2"), std::string::npos) << malformed.errors;
}

}  // namespace
}  // namespace vorenta::server::testing
