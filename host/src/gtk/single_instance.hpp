// One program per profile: two processes on one web profile would each hold the document and
// overwrite each other's local storage, so a second start hands over to the first and ends.
#pragma once

namespace vorenta::host::gtk {

struct Shell;

/// Claims the profile for this process. False when another process already holds it: that one
/// has then been asked to bring its window to the front, and this one should exit with 0.
/// The claim is a session-bus name made of the identifier and a hash of the profile folder, so
/// another profile (another XDG_DATA_HOME) is another program. Without a session bus every
/// process counts as the first.
bool claimProfile(Shell& shell);

}  // namespace vorenta::host::gtk
