// The window of the app's plain pages (the terms and the privacy policy): beside the app's own
// window, so opening one never loses the app's state or a half-filled form.
#pragma once

#include "shell.hpp"

namespace vorenta::host::gtk {

/// Shows `uri` (an address on the app's origin) in the window of plain pages, opening it first
/// when it is not open, and brings that window to the front.
void showPage(Shell& shell, const char* uri);

/// Closes the window of plain pages, if open, and brings the app's window to the front.
void returnToApp(Shell& shell);

}  // namespace vorenta::host::gtk
