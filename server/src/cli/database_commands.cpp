#include "cli/database_commands.hpp"

#include "cli/env_file.hpp"
#include "storage/database_url.hpp"
#include "storage/sqlite/sqlite_backup.hpp"

namespace vorenta::server {

bool isDatabaseCommand(std::string_view argument) {
  return argument == "backup" || argument == "restore";
}

std::string databaseCommandsUsage() {
  return "\nCommands (SQLite databases; on PostgreSQL use pg_dump and pg_restore):\n"
         "  vorenta-server backup FILE [--env-file SETTINGS] [options]\n"
         "      write a consistent copy of the database to FILE, also while the server runs\n"
         "  vorenta-server restore FILE [--env-file SETTINGS] [options]\n"
         "      put the copy in FILE back; the server must be stopped\n"
         "  vorenta-server --check-config [--env-file SETTINGS] [options]\n"
         "      check the settings and show what the server would do, without starting it\n"
         "  --env-file SETTINGS reads the settings from a file of NAME=VALUE lines, as the\n"
         "  service does (/etc/vorenta/server.env); flags still win over it.\n";
}

int runDatabaseCommand(const std::vector<std::string>& commandLine,
                       const Environment& processEnvironment, std::ostream& out,
                       std::ostream& errors) {
  std::vector<std::string> args = commandLine;
  Environment environment;
  try {
    environment = withEnvironmentFile(args, processEnvironment);
  } catch (const std::runtime_error& unreadable) {
    errors << "vorenta-server: " << unreadable.what() << "\n";
    return 2;
  }
  const std::string command = args.empty() ? std::string() : args.front();
  if (args.size() < 2 || args[1].starts_with("--")) {
    errors << "vorenta-server: usage: vorenta-server " << command << " FILE [options]\n";
    return 2;
  }
  const std::string& file = args[1];
  auto reading = readConfig(std::vector<std::string>(args.begin() + 2, args.end()), environment);
  if (const auto* help = std::get_if<ConfigHelp>(&reading)) {
    out << help->text << databaseCommandsUsage();
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&reading)) {
    errors << "vorenta-server: " << *error << "\n";
    return 2;
  }
  const Config& config = std::get<Config>(reading);
  const auto url = parseDatabaseUrl(config.database);
  if (!url || url->kind != DatabaseKind::Sqlite) {
    errors << "vorenta-server: " << command << " works on SQLite databases; for "
           << redactedDatabaseUrl(config.database)
           << " use pg_dump and pg_restore (see server/README.md)\n";
    return 2;
  }
  try {
    if (command == "backup") {
      const int schema = backupSqlite(url->location, file);
      out << "backed up " << url->location << " to " << file << " (schema " << schema << ")\n";
    } else {
      const int schema = restoreSqlite(file, url->location);
      out << "restored " << file << " into " << url->location << " (schema " << schema
          << "; the server brings it up to date when it starts)\n";
    }
  } catch (const std::exception& failure) {
    errors << "vorenta-server: " << command << ": " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace vorenta::server
