#include "cli/env_file.hpp"

#include <fstream>
#include <memory>
#include <stdexcept>

namespace vorenta::server {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool isName(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

// A value as written: quotes around it removed, and inside double quotes \" and \\ undone.
std::optional<std::string> unquoted(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
  const char quote = value.front();
  if (value.size() < 2 || value.back() != quote) return std::nullopt;
  value = value.substr(1, value.size() - 2);
  if (quote == '\'') return std::string(value);
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

}  // namespace

std::map<std::string, std::string> readEnvironmentFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read the settings file " + path);
  std::map<std::string, std::string> variables;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const auto text = trimmed(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    const auto equals = text.find('=');
    const auto name = trimmed(text.substr(0, equals));
    auto value = equals == std::string_view::npos ? std::nullopt
                                                  : unquoted(trimmed(text.substr(equals + 1)));
    if (!isName(name) || !value) {
      throw std::runtime_error(path + " line " + std::to_string(number) + ": expected NAME=VALUE");
    }
    variables[std::string(name)] = std::move(*value);
  }
  return variables;
}

Environment withEnvironmentFile(std::vector<std::string>& args, Environment environment) {
  std::optional<std::string> path;
  for (auto arg = args.begin(); arg != args.end();) {
    if (*arg == kEnvFileFlag) {
      if (arg + 1 == args.end()) throw std::runtime_error("--env-file needs a file");
      path = *(arg + 1);
      arg = args.erase(arg, arg + 2);
    } else if (arg->starts_with(std::string(kEnvFileFlag) + "=")) {
      path = arg->substr(kEnvFileFlag.size() + 1);
      arg = args.erase(arg);
    } else {
      ++arg;
    }
  }
  if (!path) return environment;
  auto variables =
      std::make_shared<const std::map<std::string, std::string>>(readEnvironmentFile(*path));
  return [variables,
          environment = std::move(environment)](const char* name) -> std::optional<std::string> {
    if (const auto found = variables->find(name); found != variables->end()) return found->second;
    return environment(name);
  };
}

}  // namespace vorenta::server
