#include "bridge.hpp"

#include <nlohmann/json.hpp>

#include "navigation.hpp"

namespace vorenta::host {
namespace {

// Runs before any script of the page. Kept in plain ES2020 without module syntax: user scripts
// are classic scripts.
constexpr std::string_view kScriptTemplate = R"JS((() => {
  'use strict';
  const origin = __ORIGIN__;
  if (window.location.origin !== origin) return;
  const transport = (__TRANSPORT__);
  if (typeof transport !== 'function') return;
  const send = (message) => Promise.resolve().then(() => transport(message));
  const text = (value) => (value === undefined || value === null ? '' : String(value));

  let permission = 'default';
  const settle = (answer) => {
    const value = text(answer);
    permission = value === 'prompt' || value === 'prompt-with-rationale' ? 'default' : value;
    return permission;
  };

  // Inert: the desktop shows the notification and the page hears nothing back.
  class Notification extends EventTarget {
    #title;
    #options;
    constructor(title, options) {
      super();
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required.");
      }
      this.#title = String(title);
      this.#options = options !== null && typeof options === 'object' ? options : {};
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      // Not awaited: the page never waits for the desktop.
      send({
        command: 'notify',
        title: this.#title,
        body: text(this.#options.body),
      }).catch(() => {});
    }
    get title() { return this.#title; }
    get body() { return text(this.#options.body); }
    get tag() { return text(this.#options.tag); }
    get icon() { return text(this.#options.icon); }
    get data() { return this.#options.data === undefined ? null : this.#options.data; }
    close() {}
    static get permission() { return permission; }
    static set permission(_value) {
      throw new TypeError('Notification.permission is read-only');
    }
    static get maxActions() { return 0; }
    static requestPermission(callback) {
      const answer = send({ command: 'requestPermission' }).then(settle, () => permission);
      if (typeof callback === 'function') answer.then((value) => callback(value));
      return answer;
    }
  }
  Object.defineProperty(window, 'Notification', {
    value: Notification, writable: true, configurable: true, enumerable: false,
  });
  // Social sign-in the native-app way: the host opens the server's start address in the
  // browser and brings the result back to the start page as "oauth" or "oauth_error".
  Object.defineProperty(window, 'vorentaDesktop', {
    value: Object.freeze({
      signInInBrowser: (url) => send({ command: 'signInInBrowser', url: text(url) }),
      // "dark", "light" or "system": the colours of what the desktop draws for the page.
      setColorScheme: (scheme) => send({ command: 'colorScheme', scheme: text(scheme) }),
    }),
    writable: false, configurable: false, enumerable: false,
  });
  send({ command: 'permissionState' }).then(settle, () => {});
})();
)JS";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string_view commandName(BridgeCommandKind kind) {
  switch (kind) {
    case BridgeCommandKind::Notify:
      return "notify";
    case BridgeCommandKind::RequestPermission:
      return "requestPermission";
    case BridgeCommandKind::PermissionState:
      return "permissionState";
    case BridgeCommandKind::SignInInBrowser:
      return "signInInBrowser";
    case BridgeCommandKind::ColorScheme:
      return "colorScheme";
  }
  return "";
}

std::vector<std::string> bridgeCommandNames() {
  return {std::string(commandName(BridgeCommandKind::Notify)),
          std::string(commandName(BridgeCommandKind::RequestPermission)),
          std::string(commandName(BridgeCommandKind::PermissionState)),
          std::string(commandName(BridgeCommandKind::SignInInBrowser)),
          std::string(commandName(BridgeCommandKind::ColorScheme))};
}

std::optional<BridgeCommand> parseBridgeMessage(std::string_view json) {
  const auto message = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return std::nullopt;
  const auto& name = command->get_ref<const std::string&>();
  BridgeCommand result;
  if (name == commandName(BridgeCommandKind::Notify)) {
    const auto title = message.find("title");
    if (title == message.end() || !title->is_string()) return std::nullopt;
    result.kind = BridgeCommandKind::Notify;
    result.title = title->get<std::string>();
    if (const auto body = message.find("body"); body != message.end() && body->is_string()) {
      result.body = body->get<std::string>();
    }
    return result;
  }
  if (name == commandName(BridgeCommandKind::RequestPermission)) {
    result.kind = BridgeCommandKind::RequestPermission;
    return result;
  }
  if (name == commandName(BridgeCommandKind::PermissionState)) {
    result.kind = BridgeCommandKind::PermissionState;
    return result;
  }
  if (name == commandName(BridgeCommandKind::SignInInBrowser)) {
    const auto url = message.find("url");
    if (url == message.end() || !url->is_string()) return std::nullopt;
    result.kind = BridgeCommandKind::SignInInBrowser;
    result.url = url->get<std::string>();
    return result;
  }
  if (name == commandName(BridgeCommandKind::ColorScheme)) {
    const auto scheme = message.find("scheme");
    if (scheme == message.end() || !scheme->is_string()) return std::nullopt;
    const auto& value = scheme->get_ref<const std::string&>();
    if (value == "dark") {
      result.scheme = ColorScheme::Dark;
    } else if (value == "light") {
      result.scheme = ColorScheme::Light;
    } else if (value == "system") {
      result.scheme = ColorScheme::System;
    } else {
      return std::nullopt;
    }
    result.kind = BridgeCommandKind::ColorScheme;
    return result;
  }
  return std::nullopt;
}

BridgeOutcome handleBridgeMessage(std::string_view json, std::string_view pageAddress,
                                  const CapabilitySet& capabilities) {
  BridgeOutcome outcome;
  if (!isOnOrigin(pageAddress, capabilities.origin)) {
    outcome.refusal = "not available on this page";
    return outcome;
  }
  const auto command = parseBridgeMessage(json);
  if (!command || !capabilities.allows(commandName(command->kind))) {
    outcome.refusal = "unknown command";
    return outcome;
  }
  switch (command->kind) {
    case BridgeCommandKind::Notify:
      outcome.notification = NotificationRequest{command->title, command->body};
      break;
    case BridgeCommandKind::RequestPermission:
    case BridgeCommandKind::PermissionState:
      outcome.answer = std::string(kPermissionAnswer);
      break;
    case BridgeCommandKind::SignInInBrowser:
      // Only the sync server hands out sign-in addresses; the page cannot send the browser, with
      // a return address of ours, anywhere else.
      if (capabilities.signInOrigin.empty() ||
          !isOnOrigin(command->url, capabilities.signInOrigin)) {
        outcome.refusal = "not a sign-in address of the sync server";
        break;
      }
      outcome.browserSignIn = command->url;
      break;
    case BridgeCommandKind::ColorScheme:
      outcome.colorScheme = command->scheme;
      break;
  }
  return outcome;
}

std::string notificationBody(std::string_view body, bool serverReadsMarkup) {
  if (!serverReadsMarkup) return std::string(body);
  std::string escaped;
  escaped.reserve(body.size());
  for (const char c : body) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string bridgeScript(std::string_view origin, std::string_view transport) {
  std::string script(kScriptTemplate);
  // The transport goes in last, so placeholders inside it are never replaced.
  replaceAll(script, "__ORIGIN__", nlohmann::json(std::string(origin)).dump());
  replaceAll(script, "__TRANSPORT__", transport);
  return script;
}

}  // namespace vorenta::host
