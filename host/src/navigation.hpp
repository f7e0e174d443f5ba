// Where an address the page wants to open goes. Platform-free.
#pragma once

#include <string_view>

namespace vorenta::host {

enum class LinkAction {
  StayInWindow,   ///< the window loads it: the app itself
  OpenInBrowser,  ///< handed to the user's default browser or mail program
  Ignore,
};

/// Whether the user asked for a navigation (a click, a key) or a script did on its own.
enum class Initiator { UserGesture, Script };

/// True when `address` is on `origin` exactly (same scheme, host and port).
bool isOnOrigin(std::string_view address, std::string_view origin);

/// A request for a new browsing window (a "_blank" link, `window.open`). There is one window,
/// so web, mail and telephone addresses go to their desktop handler — only when the user asked:
/// a page cannot pop up browser tabs on its own. Anything else is dropped.
LinkAction newWindowAction(std::string_view address, Initiator initiator);

/// A navigation of the window itself. The window has no address bar, so it stays on the app's
/// origin (and the app's own blob addresses, which downloads use); web, mail and telephone
/// addresses go to their desktop handler instead; other schemes, such as local files, are
/// dropped.
LinkAction navigationAction(std::string_view address, std::string_view appOrigin);

}  // namespace vorenta::host
