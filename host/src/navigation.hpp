// Where an address the page wants to open goes. Platform-free.
#pragma once

#include <string_view>

namespace vorenta::host {

enum class LinkAction {
  StayInWindow,   ///< the window loads it (the interface, sign-in providers)
  OpenInBrowser,  ///< handed to the user's default browser or mail program
  Ignore,
};

/// A request for a new browsing window (a "_blank" link, `window.open`). There is one window,
/// so web addresses go to the default browser; anything else is dropped.
LinkAction newWindowAction(std::string_view address);

/// A navigation of the window itself. Web addresses load in the window (social sign-in comes back
/// to the private origin); mail and telephone links go to their desktop handler; other schemes,
/// such as local files, are dropped.
LinkAction navigationAction(std::string_view address, std::string_view appScheme);

}  // namespace vorenta::host
