#include "services/device_names.hpp"

#include <array>
#include <utility>

namespace vorenta::server {

namespace {

// A User-Agent names its engine's ancestors too ("Chrome" says "Safari", "Edge" says "Chrome"):
// the first entry found in this order is the browser.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kBrowsers{{
    {"Vorenta/", kDesktopProgram},
    {"YaBrowser/", "Yandex Browser"},
    {"Edg/", "Edge"},
    {"OPR/", "Opera"},
    {"Firefox/", "Firefox"},
    {"Chromium/", "Chromium"},
    {"Chrome/", "Chrome"},
    {"CriOS/", "Chrome"},
    {"Safari/", "Safari"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSystems{{
    {"Android", "Android"},
    {"iPhone", "iOS"},
    {"iPad", "iOS"},
    {"CrOS", "ChromeOS"},
    {"Windows", "Windows"},
    {"Macintosh", "macOS"},
    {"Linux", "Linux"},
    {"X11", "Linux"},
}};

// Headers may be long; a name is in the first few hundred bytes of any real one.
constexpr std::size_t kReadBytes = 512;

std::string joined(const std::string& browser, const std::string& system) {
  return system.empty() ? browser : browser + ", " + system;
}

}  // namespace

DeviceName deviceNameOf(std::string_view userAgent) {
  const std::string_view head = userAgent.substr(0, kReadBytes);
  DeviceName device;
  for (const auto& [marker, name] : kBrowsers) {
    if (head.find(marker) != std::string_view::npos) {
      device.browser = name;
      break;
    }
  }
  for (const auto& [marker, name] : kSystems) {
    if (head.find(marker) != std::string_view::npos) {
      device.system = name;
      break;
    }
  }
  return device;
}

std::string storedDeviceName(const DeviceName& device) {
  return device.browser + "\n" + device.system;
}

DeviceName readStoredDeviceName(std::string_view stored) {
  const auto newline = stored.find('\n');
  if (newline == std::string_view::npos) return {};
  // Only names this file makes are shown, whatever a database holds.
  const auto known = [](std::string_view name, const auto& table) {
    for (const auto& entry : table) {
      if (entry.second == name) return std::string(name);
    }
    return std::string();
  };
  return {known(stored.substr(0, newline), kBrowsers), known(stored.substr(newline + 1), kSystems)};
}

std::string deviceInRussian(const DeviceName& device) {
  if (device.browser == kDesktopProgram) return joined("приложение Ворента", device.system);
  if (device.browser == "Yandex Browser") return joined("Яндекс Браузер", device.system);
  return joined(device.browser.empty() ? "неизвестный браузер" : device.browser, device.system);
}

std::string deviceInEnglish(const DeviceName& device) {
  if (device.browser == kDesktopProgram) return joined("the Vorenta app", device.system);
  return joined(device.browser.empty() ? "an unknown browser" : device.browser, device.system);
}

}  // namespace vorenta::server
