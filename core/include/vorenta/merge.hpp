// Three-way merge of two documents that grew apart from one they shared: what one device did
// since the copy both last held, and what another did, become one document.
//
// Habits are matched by id and merged member by member; day maps by habit id, entries by day and
// member; settings by key; every other member by name. Whatever only one side changed from the
// base is taken. What both changed differently is decided: a day's `value` takes the larger,
// anything else the local side's (the side now writing). Presence beats absence: an entry or a
// habit one side deleted while the other changed it is kept, with all of its days, and nothing
// that only one side has is dropped. Members this version does not know are merged the same way.
// docs/sync.md states the rules with examples.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorenta {

struct MergeReport {
  bool tookOther = false;     ///< the result holds something of `other` that `local` lacked
  bool changedOther = false;  ///< the result holds something that `other` lacked
  std::size_t conflicts = 0;  ///< members both sides changed differently, decided by the rules
};

struct MergedDocument {
  std::string text;  ///< compact JSON, member order of `local`, new members after
  MergeReport report;
};

/// Merges `local` and `other`, both grown from `base`, each read as the store loads a document
/// (settings completed with their defaults). Without a base (or with one that is not
/// a document) nothing counts as shared: everything on either side is kept and only values both
/// hold differently are decided. None when `local` or `other` is not a document.
std::optional<MergedDocument> mergeDocuments(std::optional<std::string_view> base,
                                             std::string_view local, std::string_view other);

}  // namespace vorenta
