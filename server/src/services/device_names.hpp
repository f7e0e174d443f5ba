// What the messenger bot calls the device a sign-in or a step-up comes from, read from the
// request's User-Agent: the browser (or the desktop program) and the system, so that someone
// who did not start it can tell. Only a name: whoever sends the request chooses the header.
#pragma once

#include <string>
#include <string_view>

namespace vorenta::server {

struct DeviceName {
  /// "Firefox", "Chrome", …; kDesktopProgram for the desktop program; empty when unknown.
  std::string browser;
  /// "Windows", "macOS", "Linux", "Android", "iOS", "ChromeOS"; empty when unknown.
  std::string system;
};

/// What the desktop program puts in its User-Agent (its web engine's, with this added).
inline constexpr std::string_view kDesktopProgram = "Vorenta";

DeviceName deviceNameOf(std::string_view userAgent);

/// One line of text for storage and back: "browser\nsystem".
std::string storedDeviceName(const DeviceName& device);
DeviceName readStoredDeviceName(std::string_view stored);

/// The device in words, Russian and English: "Firefox, Linux", "приложение Ворента, Linux",
/// "неизвестный браузер".
std::string deviceInRussian(const DeviceName& device);
std::string deviceInEnglish(const DeviceName& device);

}  // namespace vorenta::server
