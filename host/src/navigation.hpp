// Where an address the page wants to open goes. Platform-free.
#pragma once

#include <string_view>

namespace vorenta::host {

enum class LinkAction {
  StayInWindow,   ///< the window loads it: the app itself
  OpenInBrowser,  ///< handed to the user's default browser or mail program
  ShowPage,       ///< one of the app's plain pages (terms, privacy), in a window of its own
  ReturnToApp,    ///< a plain page's link back to the app: that window closes, the app shows
  Ignore,
};

/// Whether the user asked for a navigation (a click, a key) or a script did on its own.
enum class Initiator { UserGesture, Script };

/// True when `address` is on `origin` exactly (same scheme, host and port).
bool isOnOrigin(std::string_view address, std::string_view origin);

/// True for the app's start page on `origin`: the origin itself, "/" or "/index.html", with any
/// query or fragment.
bool isStartPage(std::string_view address, std::string_view origin);

/// A request for a new browsing window (a "_blank" link, `window.open`), only when the user
/// asked: a page cannot pop up windows on its own. The app's other pages on its origin (the
/// legal texts) are shown in the window of plain pages, so the app keeps its state and what
/// was typed; the start page never opens twice. Web, mail and telephone addresses go to their
/// desktop handler. Anything else is dropped.
LinkAction newWindowAction(std::string_view address, Initiator initiator,
                           std::string_view appOrigin);

/// A navigation inside the window of plain pages: it stays on the app's origin, and a link to
/// the start page returns to the app instead of starting it a second time. Other addresses go
/// where navigationAction sends them.
LinkAction pageWindowAction(std::string_view address, std::string_view appOrigin);

/// A navigation of the window itself. The window has no address bar, so it stays on the app's
/// origin (and the app's own blob addresses, which downloads use); web, mail and telephone
/// addresses go to their desktop handler instead; other schemes, such as local files, are
/// dropped.
LinkAction navigationAction(std::string_view address, std::string_view appOrigin);

}  // namespace vorenta::host
