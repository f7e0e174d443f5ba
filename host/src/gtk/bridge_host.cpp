#include "bridge_host.hpp"

#include <nlohmann/json.hpp>

#include "bridge.hpp"
#include "gobject.hpp"
#include "navigation_policy.hpp"
#include "sign_in_return.hpp"

namespace vorenta::host::gtk {
namespace {

// The script message handler lives in a script world of its own: page scripts (the app's and any
// other origin's) and frames cannot see it. Only the relay below, injected into the app's top
// frame alone, talks to it; the page's `Notification` reaches the relay through DOM events on
// the top document, which no other frame's script can dispatch.
constexpr const char* kBridgeWorld = "vorenta-bridge";

// The relay, in the bridge's world: requests from the page in, the host's answers out.
constexpr std::string_view kRelayTemplate = R"JS((() => {
  'use strict';
  if (window.location.origin !== __ORIGIN__ || window.top !== window) return;
  const handler = window.webkit.messageHandlers[__HANDLER__];
  const answer = (id, reply) => document.dispatchEvent(
    new CustomEvent('vorenta-bridge-reply', { detail: JSON.stringify({ id, ...reply }) }));
  const announce = () => document.dispatchEvent(new CustomEvent('vorenta-bridge-ready'));
  document.addEventListener('vorenta-bridge-hello', announce);
  document.addEventListener('vorenta-bridge-request', (event) => {
    let request;
    try { request = JSON.parse(String(event.detail)); } catch { return; }
    if (request === null || typeof request !== 'object') return;
    Promise.resolve()
      .then(() => handler.postMessage(request.message))
      .then((value) => answer(request.id, { value }),
            (error) => answer(request.id, { error: String(error && error.message) }));
  });
  announce();
})();
)JS";

// The bridge script's transport in the page's world: one request event per message, settled by
// the reply event with the same id. WebKit runs the two worlds' scripts in no promised order, so
// each side announces itself and requests wait until the relay has.
constexpr std::string_view kTransport = R"JS((() => {
  const pending = new Map();
  const unsent = [];
  let relayReady = false;
  let lastId = 0;
  const post = (detail) =>
    document.dispatchEvent(new CustomEvent('vorenta-bridge-request', { detail }));
  document.addEventListener('vorenta-bridge-ready', () => {
    if (relayReady) return;
    relayReady = true;
    unsent.splice(0).forEach(post);
  });
  document.addEventListener('vorenta-bridge-reply', (event) => {
    let reply;
    try { reply = JSON.parse(String(event.detail)); } catch { return; }
    const waiting = reply !== null && pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if ('error' in reply) waiting.reject(new Error(reply.error));
    else waiting.resolve(reply.value);
  });
  document.dispatchEvent(new CustomEvent('vorenta-bridge-hello'));
  return (message) => new Promise((resolve, reject) => {
    lastId += 1;
    pending.set(lastId, { resolve, reject });
    const detail = JSON.stringify({ id: lastId, message });
    if (relayReady) post(detail);
    else unsent.push(detail);
  });
})())JS";

std::string relayScript(const std::string& origin) {
  std::string script(kRelayTemplate);
  const auto replace = [&script](std::string_view from, const std::string& to) {
    script.replace(script.find(from), from.size(), to);
  };
  replace("__ORIGIN__", nlohmann::json(origin).dump());
  replace("__HANDLER__", nlohmann::json(std::string(kBridgeHandlerName)).dump());
  return script;
}

// WebKit's address patterns name no port: the pattern covers the origin's host, and the scripts
// check the exact origin themselves.
std::string hostPattern(const std::string& origin) {
  const auto host = origin.find("://") + 3;
  const auto port = origin.find(':', host);
  return origin.substr(0, port) + "/*";
}

void addTopFrameScript(WebKitUserContentManager* content, const std::string& source,
                       const char* world, const std::string& origin) {
  const std::string pattern = hostPattern(origin);
  const char* allowList[] = {pattern.c_str(), nullptr};
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  // No world name means the page's own world; the call for a named world refuses null.
  const UserScriptRef script(
      world != nullptr ? webkit_user_script_new_for_world(source.c_str(), frames, time, world,
                                                          allowList, nullptr)
                       : webkit_user_script_new(source.c_str(), frames, time, allowList, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// A new sign-in replaces one still waiting: only the latest return address is live.
bool startSignInInBrowser(Shell& shell, const std::string& startAddress) {
  shell.signIn = SignInListener::start([&shell](const SignInReturn& result) {
    // Copied first: resetting the listener frees the verifier.
    const std::string page =
        startPageWith(shell.config.startAddress(), result, shell.signIn->verifier());
    shell.signIn.reset();
    webkit_web_view_load_uri(shell.view, page.c_str());
    if (shell.window != nullptr) gtk_window_present(GTK_WINDOW(shell.window));
  });
  if (!shell.signIn) return false;
  return openInBrowser(shell, shell.signIn->startAddress(startAddress));
}

// What GTK draws for the page (select lists, date pickers, dialogs) and the page's own
// "prefers-color-scheme" follow the app's theme; "system" gives the desktop's choice back.
void followColorScheme(Shell& shell, ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
  if (!shell.desktopPrefersDark) {
    gboolean desktop = FALSE;
    g_object_get(settings, kPreferDark, &desktop, nullptr);
    shell.desktopPrefersDark = desktop != FALSE;
  }
  const bool dark =
      scheme == ColorScheme::System ? *shell.desktopPrefersDark : scheme == ColorScheme::Dark;
  g_object_set(settings, kPreferDark, dark ? TRUE : FALSE, nullptr);
}

gboolean onBridgeMessage(WebKitUserContentManager* /*content*/, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* pageUri = webkit_web_view_get_uri(shell.view);
  const GText json(jsc_value_to_json(value, 0));
  const BridgeOutcome outcome = handleBridgeMessage(
      json ? json.get() : "", pageUri != nullptr ? pageUri : "", shell.config.capabilities);
  if (outcome.refusal) {
    webkit_script_message_reply_return_error_message(reply, outcome.refusal->c_str());
    return TRUE;
  }
  if (outcome.notification) shell.notifier.show(*outcome.notification);
  if (outcome.colorScheme) followColorScheme(shell, *outcome.colorScheme);
  std::optional<std::string> answer = outcome.answer;
  if (outcome.browserSignIn) {
    if (!startSignInInBrowser(shell, *outcome.browserSignIn)) {
      webkit_script_message_reply_return_error_message(reply, "cannot listen on loopback");
      return TRUE;
    }
    answer = "opened";
  }
  JSCContext* context = jsc_value_get_context(value);
  const GRef<JSCValue> result(answer ? jsc_value_new_string(context, answer->c_str())
                                     : jsc_value_new_undefined(context));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

}  // namespace

std::optional<std::string> installBridge(WebKitUserContentManager* content, Shell& shell) {
  const std::string origin = shell.config.pageOrigin();
  // The relay goes first, so it listens before the page's side sends its first message.
  addTopFrameScript(content, relayScript(origin), kBridgeWorld, origin);
  addTopFrameScript(content, bridgeScript(origin, kTransport), nullptr, origin);
  const std::string handler(kBridgeHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, handler.c_str(), kBridgeWorld)) {
    return std::string("cannot register the notification bridge");
  }
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onBridgeMessage), &shell);
  return std::nullopt;
}

}  // namespace vorenta::host::gtk
