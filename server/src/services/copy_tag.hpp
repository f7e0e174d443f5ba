// Entity tags of the synchronised copy: a pull that names the tag of the copy it took last is
// answered "unchanged" without the document. The tag is derived from the stored version (its row,
// stamp and time of storing) and the account, so it changes with every push and restore, and is
// worked out from what the database holds: several server processes give one copy one tag.
#pragma once

#include <string>
#include <string_view>

#include "storage/storage.hpp"

namespace vorenta::server {

/// A strong entity tag, quotes included: `"<stamp>-<16 hex digits>"`.
std::string copyTag(AccountId account, const CopyVersion& version);

/// Whether an `If-None-Match` value names `tag` (weak comparison, as RFC 9110 has for this
/// header; `*` names any copy). Text that is not a list of tags names nothing.
bool namesTag(std::string_view ifNoneMatch, std::string_view tag);

}  // namespace vorenta::server
