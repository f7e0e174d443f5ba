// The notification bridge: the script that replaces the page's `Notification` and the commands
// it sends to the host. Platform-free; the platform file delivers messages and shows the
// notifications.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorenta::host {

inline constexpr std::string_view kNotificationPlugin = "notifications";
/// Name of the script message handler the page posts to.
inline constexpr std::string_view kBridgeHandlerName = "vorenta";

enum class BridgeCommandKind { Notify, RequestPermission, PermissionState };

struct BridgeCommand {
  BridgeCommandKind kind = BridgeCommandKind::PermissionState;
  std::string title;  ///< Notify only
  std::string body;   ///< Notify only
};

/// The names of every bridge command, as the page sends them.
std::vector<std::string> bridgeCommandNames();
/// The name of a command as the page sends it.
std::string_view commandName(BridgeCommandKind kind);

/// Reads a message of the page, given as JSON text; none when it is not a known command.
std::optional<BridgeCommand> parseBridgeMessage(std::string_view json);

/// The host's answer to the permission commands. The desktop grants notifications without asking.
inline constexpr std::string_view kPermissionAnswer = "granted";

/// The script injected at document start into every page of the window. It acts only on a page
/// of `origin`, so pages elsewhere (a sign-in provider) keep their own `Notification`.
std::string bridgeScript(std::string_view origin);

/// True when `address` is on `origin` exactly (same scheme, host and port).
bool isOnOrigin(std::string_view address, std::string_view origin);

}  // namespace vorenta::host
