// The notification bridge: the script that replaces the page's `Notification`, the commands it
// sends to the host, and the host's answer to each. Platform-free: a platform file supplies the
// script's transport, delivers the page's messages to `handleBridgeMessage` and carries out what
// it returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_config.hpp"

namespace vorenta::host {

/// Name of the script message handler the page's messages arrive at.
inline constexpr std::string_view kBridgeHandlerName = "vorenta";

enum class BridgeCommandKind {
  Notify,
  RequestPermission,
  PermissionState,
  SignInInBrowser,
  ColorScheme
};

/// The colours the page asks the host to draw its own parts in (select lists, date pickers,
/// dialogs): the app's theme as light or dark, or the desktop's own choice.
enum class ColorScheme { Dark, Light, System };

struct BridgeCommand {
  BridgeCommandKind kind = BridgeCommandKind::PermissionState;
  std::string title;  ///< Notify only
  std::string body;   ///< Notify only
  std::string url;    ///< SignInInBrowser only: the sync server's sign-in start address
  ColorScheme scheme = ColorScheme::System;  ///< ColorScheme only
};

/// The names of every bridge command, as the page sends them.
std::vector<std::string> bridgeCommandNames();
/// The name of a command as the page sends it.
std::string_view commandName(BridgeCommandKind kind);

/// Reads a message of the page, given as JSON text; none when it is not a known command.
std::optional<BridgeCommand> parseBridgeMessage(std::string_view json);

/// The host's answer to the permission commands. The desktop grants notifications without asking.
inline constexpr std::string_view kPermissionAnswer = "granted";

/// A desktop notification the page asked for.
struct NotificationRequest {
  std::string title;
  std::string body;
};

/// The body as the notification server is to receive it: with `&`, `<`, `>`, quotes escaped
/// when the server reads markup in bodies (it advertises "body-markup"), so a habit's name such
/// as "Чай & <книга>" shows as typed and no page text becomes markup; as it is otherwise. The
/// title is plain text to every server, which escapes it itself.
std::string notificationBody(std::string_view body, bool serverReadsMarkup);

/// What the host does with one message: show a notification, start a sign-in in the browser,
/// change the colours of what it draws, or none of these, and answer the page with a value (none:
/// `undefined`) or refuse it with an error message.
struct BridgeOutcome {
  std::optional<NotificationRequest> notification;
  /// The start address to open in the browser with a loopback return address.
  std::optional<std::string> browserSignIn;
  std::optional<ColorScheme> colorScheme;
  std::optional<std::string> answer;
  std::optional<std::string> refusal;
};

/// Handles one message of the page. `pageAddress` is the address of the page that sent it; only
/// pages on `capabilities.origin` are answered, and only with the commands it allows. A sign-in
/// in the browser must start on `capabilities.signInOrigin`.
BridgeOutcome handleBridgeMessage(std::string_view json, std::string_view pageAddress,
                                  const CapabilitySet& capabilities);

/// The script injected at document start into the app's top frame. It replaces `Notification`,
/// adds `window.vorentaDesktop` (the host's other offers to the interface) and acts only on a
/// page of `origin`, so pages elsewhere keep their own. `transport` is the
/// platform's part: a JavaScript expression giving a function that takes a message object and
/// returns a promise of the host's answer.
std::string bridgeScript(std::string_view origin, std::string_view transport);

}  // namespace vorenta::host
