#include "vorenta/merge.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"

namespace vorenta {

namespace {

using Members = std::unordered_map<std::string_view, const JsonValue*>;

bool equalValues(const JsonValue& a, const JsonValue& b);

// Objects usually list their members in the same order on both sides: compared pairwise first,
// by name lookup only once the orders part.
bool equalObjects(const JsonValue& a, const JsonValue& b) {
  if (a.MemberCount() != b.MemberCount()) return false;
  auto left = a.MemberBegin();
  auto right = b.MemberBegin();
  for (; left != a.MemberEnd(); ++left, ++right) {
    if (left->name != right->name) break;
    if (!equalValues(left->value, right->value)) return false;
  }
  if (left == a.MemberEnd()) return true;
  Members rest;
  for (auto it = right; it != b.MemberEnd(); ++it) rest.emplace(view(it->name), &it->value);
  for (; left != a.MemberEnd(); ++left) {
    const auto found = rest.find(view(left->name));
    if (found == rest.end() || !equalValues(left->value, *found->second)) return false;
  }
  return true;
}

// Deep equality as JSON sees it: member order does not count, 1 and 1.0 are one number. The depth
// is bounded by the parser.
bool equalValues(const JsonValue& a, const JsonValue& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case rapidjson::kNullType:
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return true;
    case rapidjson::kNumberType:
      return a.GetDouble() == b.GetDouble();
    case rapidjson::kStringType:
      return view(a) == view(b);
    case rapidjson::kArrayType: {
      if (a.Size() != b.Size()) return false;
      for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
        if (!equalValues(a[i], b[i])) return false;
      }
      return true;
    }
    case rapidjson::kObjectType:
      return equalObjects(a, b);
  }
  return false;
}

/// Null stands for a member that is absent.
bool same(const JsonValue* a, const JsonValue* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return equalValues(*a, *b);
}

Members membersOf(const JsonValue* object) {
  Members members;
  if (object == nullptr || !object->IsObject()) return members;
  members.reserve(object->MemberCount());
  for (const auto& member : object->GetObject()) members.emplace(view(member.name), &member.value);
  return members;
}

const JsonValue* lookup(const Members& members, std::string_view name) {
  const auto found = members.find(name);
  return found == members.end() ? nullptr : found->second;
}

const JsonValue* objectOrNull(const JsonValue* value) {
  return value != nullptr && value->IsObject() ? value : nullptr;
}

/// What happens to a habit's days, once the habit's own fate is known.
enum class DaysFate {
  Merge,      // both sides have the habit (or neither knew it as one): day by day
  KeepLocal,  // the other side deleted a habit this side changed: this side's days stay whole
  KeepOther,  // the mirror case
  Drop,       // the habit is gone: deleted on one side, untouched on the other
};

/// One side's habits: the records with a text id (the first of each id), and the rest.
struct HabitIndex {
  Members byId;
  std::vector<const JsonValue*> order;  // every record in array order
};

HabitIndex indexHabits(const JsonValue* habits) {
  HabitIndex index;
  if (habits == nullptr || !habits->IsArray()) return index;
  for (const auto& record : habits->GetArray()) {
    index.order.push_back(&record);
    const JsonValue* id = findMember(record, "id");
    if (id != nullptr && id->IsString()) index.byId.emplace(view(*id), &record);
  }
  return index;
}

/// The id a record is addressed by on its side, or none for one without a text id or a later
/// record repeating an id (such records are carried along as they are).
std::optional<std::string_view> addressOf(const JsonValue& record, const HabitIndex& side) {
  const JsonValue* id = findMember(record, "id");
  if (id == nullptr || !id->IsString()) return std::nullopt;
  return lookup(side.byId, view(*id)) == &record ? std::optional(view(*id)) : std::nullopt;
}

class Merger {
 public:
  explicit Merger(JsonAllocator& allocator) : allocator_(allocator) {}

  MergeReport report;

  JsonValue document(const JsonValue* base, const JsonValue& local, const JsonValue& other) {
    const Members baseTop = membersOf(base);
    const Members localTop = membersOf(&local);
    const Members otherTop = membersOf(&other);
    const auto part = [](const Members& top, std::string_view name) { return lookup(top, name); };

    std::unordered_map<std::string, DaysFate> fates;
    JsonValue habits = mergeHabits(part(baseTop, "habits"), *part(localTop, "habits"),
                                   *part(otherTop, "habits"), part(baseTop, "entries"),
                                   *part(localTop, "entries"), *part(otherTop, "entries"), fates);
    JsonValue entries = mergeEntries(part(baseTop, "entries"), *part(localTop, "entries"),
                                     *part(otherTop, "entries"), fates);

    JsonValue out(rapidjson::kObjectType);
    const auto add = [&](std::string_view name) {
      std::optional<JsonValue> merged;
      if (name == "habits") {
        merged = std::move(habits);
      } else if (name == "entries") {
        merged = std::move(entries);
      } else {
        merged = value(part(baseTop, name), part(localTop, name), part(otherTop, name));
      }
      if (merged) out.AddMember(jsonString(name, allocator_), std::move(*merged), allocator_);
    };
    for (const auto& member : local.GetObject()) add(view(member.name));
    for (const auto& member : other.GetObject()) {
      if (!localTop.contains(view(member.name))) add(view(member.name));
    }
    return out;
  }

 private:
  enum class Rule { LocalWins, LargerNumberWins };

  JsonValue copy(const JsonValue& value) { return {value, allocator_}; }
  std::optional<JsonValue> copyOrAbsent(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    return copy(*value);
  }
  std::optional<JsonValue> takeLocal(const JsonValue* local) {
    report.changedOther = true;
    return copyOrAbsent(local);
  }
  std::optional<JsonValue> takeOther(const JsonValue* other) {
    report.tookOther = true;
    return copyOrAbsent(other);
  }

  static bool bothObjects(const JsonValue* local, const JsonValue* other) {
    return local != nullptr && other != nullptr && local->IsObject() && other->IsObject();
  }

  /// The value when the sides agree or only one changed it from the base (the outer optional is
  /// empty when both changed it differently; the inner one when the value ends up absent).
  std::optional<std::optional<JsonValue>> changedAlone(const JsonValue* base,
                                                       const JsonValue* local,
                                                       const JsonValue* other) {
    if (same(local, other)) return copyOrAbsent(local);
    if (same(base, local)) return takeOther(other);
    if (same(base, other)) return takeLocal(local);
    return std::nullopt;
  }

  /// One value grown apart: none when the merge leaves it absent.
  std::optional<JsonValue> value(const JsonValue* base, const JsonValue* local,
                                 const JsonValue* other, Rule rule = Rule::LocalWins) {
    if (auto alone = changedAlone(base, local, other)) return std::move(*alone);
    // Both changed it. Two objects are merged member by member, whatever the base was.
    if (bothObjects(local, other)) {
      return members(objectOrNull(base), *local, *other,
                     [this](std::string_view, const JsonValue* b, const JsonValue* l,
                            const JsonValue* o) { return value(b, l, o); });
    }
    ++report.conflicts;
    if (local == nullptr) return takeOther(other);
    if (other == nullptr) return takeLocal(local);
    if (rule == Rule::LargerNumberWins && local->IsNumber() && other->IsNumber()) {
      return local->GetDouble() >= other->GetDouble() ? takeLocal(local) : takeOther(other);
    }
    return takeLocal(local);
  }

  /// The members of two objects, each decided by `decide`: local's order, then other's new ones.
  template <typename Decide>
  JsonValue members(const JsonValue* base, const JsonValue& local, const JsonValue& other,
                    Decide&& decide) {
    const Members b = membersOf(base);
    const Members l = membersOf(&local);
    const Members o = membersOf(&other);
    JsonValue out(rapidjson::kObjectType);
    const auto add = [&](std::string_view name) {
      auto merged = decide(name, lookup(b, name), lookup(l, name), lookup(o, name));
      if (merged) out.AddMember(jsonString(name, allocator_), std::move(*merged), allocator_);
    };
    for (const auto& member : local.GetObject()) add(view(member.name));
    for (const auto& member : other.GetObject()) {
      if (!l.contains(view(member.name))) add(view(member.name));
    }
    return out;
  }

  /// One day's entry: members merged, the larger value kept; an entry left carrying nothing goes.
  std::optional<JsonValue> entry(const JsonValue* base, const JsonValue* local,
                                 const JsonValue* other) {
    if (auto alone = changedAlone(base, local, other)) return std::move(*alone);
    if (!bothObjects(local, other)) return value(base, local, other);
    JsonValue merged = members(
        objectOrNull(base), *local, *other,
        [this](std::string_view name, const JsonValue* b, const JsonValue* l, const JsonValue* o) {
          return value(b, l, o, name == "value" ? Rule::LargerNumberWins : Rule::LocalWins);
        });
    if (!entryCarriesSomething(merged)) return std::nullopt;
    return merged;
  }

  /// One habit's day map, day by day.
  std::optional<JsonValue> dayMap(const JsonValue* base, const JsonValue* local,
                                  const JsonValue* other) {
    if (auto alone = changedAlone(base, local, other)) return std::move(*alone);
    if (!bothObjects(local, other)) return value(base, local, other);
    return members(objectOrNull(base), *local, *other,
                   [this](std::string_view, const JsonValue* b, const JsonValue* l,
                          const JsonValue* o) { return entry(b, l, o); });
  }

  JsonValue mergeHabits(const JsonValue* base, const JsonValue& local, const JsonValue& other,
                        const JsonValue* baseEntries, const JsonValue& localEntries,
                        const JsonValue& otherEntries,
                        std::unordered_map<std::string, DaysFate>& fates) {
    const HabitIndex b = indexHabits(base);
    const HabitIndex l = indexHabits(&local);
    const HabitIndex o = indexHabits(&other);
    const Members bDays = membersOf(baseEntries);
    const Members lDays = membersOf(&localEntries);
    const Members oDays = membersOf(&otherEntries);

    JsonValue out(rapidjson::kArrayType);
    const auto decide = [&](std::string_view id) {
      const JsonValue* baseRecord = lookup(b.byId, id);
      const JsonValue* localRecord = lookup(l.byId, id);
      const JsonValue* otherRecord = lookup(o.byId, id);
      const JsonValue* baseMap = lookup(bDays, id);
      DaysFate fate = DaysFate::Merge;
      std::optional<JsonValue> record;
      if (localRecord != nullptr && otherRecord != nullptr) {
        record = value(baseRecord, localRecord, otherRecord);
      } else if (localRecord != nullptr) {
        record = habitOnOneSide(baseRecord, localRecord, baseMap, lookup(lDays, id), true, fate);
      } else if (otherRecord != nullptr) {
        record = habitOnOneSide(baseRecord, otherRecord, baseMap, lookup(oDays, id), false, fate);
      } else {
        fate = DaysFate::Drop;  // deleted on both sides
      }
      fates.emplace(std::string(id), fate);
      if (record) out.PushBack(std::move(*record), allocator_);
    };

    // A record without an address is carried along, once where both sides hold the same one.
    const auto holds = [](const HabitIndex& side, const JsonValue& record) {
      for (const JsonValue* held : side.order) {
        if (equalValues(*held, record)) return true;
      }
      return false;
    };
    for (const JsonValue* record : l.order) {
      if (const auto id = addressOf(*record, l)) {
        decide(*id);
        continue;
      }
      if (!holds(o, *record)) report.changedOther = true;
      out.PushBack(copy(*record), allocator_);
    }
    for (const JsonValue* record : o.order) {
      if (const auto id = addressOf(*record, o)) {
        if (!l.byId.contains(*id)) decide(*id);
      } else if (!holds(l, *record)) {
        out.PushBack(takeOther(record).value(), allocator_);
      }
    }
    // Habits of the base that neither side holds any more leave their days behind.
    for (const auto& [id, record] : b.byId) {
      if (!l.byId.contains(id) && !o.byId.contains(id))
        fates.emplace(std::string(id), DaysFate::Drop);
    }
    return out;
  }

  /// A habit only one side (`holder`) still has: added there, deleted by the other side, or
  /// changed there while the other side deleted it (then kept whole).
  std::optional<JsonValue> habitOnOneSide(const JsonValue* baseRecord, const JsonValue* record,
                                          const JsonValue* baseMap, const JsonValue* days,
                                          bool holderIsLocal, DaysFate& fate) {
    const auto take = [&](const JsonValue* value) {
      return holderIsLocal ? takeLocal(value) : takeOther(value);
    };
    if (baseRecord == nullptr) return take(record);  // added: days merge as they are
    if (same(baseRecord, record) && same(baseMap, days)) {
      fate = DaysFate::Drop;  // untouched here, deleted there
      if (holderIsLocal) {
        report.tookOther = true;
      } else {
        report.changedOther = true;
      }
      return std::nullopt;
    }
    ++report.conflicts;
    fate = holderIsLocal ? DaysFate::KeepLocal : DaysFate::KeepOther;
    return take(record);
  }

  JsonValue mergeEntries(const JsonValue* base, const JsonValue& local, const JsonValue& other,
                         const std::unordered_map<std::string, DaysFate>& fates) {
    return members(objectOrNull(base), local, other,
                   [&](std::string_view id, const JsonValue* b, const JsonValue* l,
                       const JsonValue* o) -> std::optional<JsonValue> {
                     const auto found = fates.find(std::string(id));
                     const DaysFate fate = found == fates.end() ? DaysFate::Merge : found->second;
                     switch (fate) {
                       case DaysFate::Drop:
                         return std::nullopt;
                       case DaysFate::KeepLocal:
                         // The deleting side changed nothing of these days: it counts as the base.
                         return dayMap(b, l, o != nullptr ? o : b);
                       case DaysFate::KeepOther:
                         return dayMap(b, l != nullptr ? l : b, o);
                       case DaysFate::Merge:
                         break;
                     }
                     return dayMap(b, l, o);
                   });
  }

  JsonAllocator& allocator_;
};

// Read as the store loads it, settings completed with their defaults: a copy written before a
// setting existed does not count as having removed it.
std::optional<JsonDocument> parseDocument(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed || !isAcceptableDocument(*parsed)) return std::nullopt;
  auto& allocator = parsed->GetAllocator();
  JsonValue settings = mergedSettings(findMember(*parsed, "settings"), allocator);
  setMember(*parsed, "settings", std::move(settings), allocator);
  return parsed;
}

}  // namespace

std::optional<MergedDocument> mergeDocuments(std::optional<std::string_view> base,
                                             std::string_view local, std::string_view other) {
  const auto localDocument = parseDocument(local);
  const auto otherDocument = parseDocument(other);
  if (!localDocument || !otherDocument) return std::nullopt;
  const auto baseDocument = base ? parseDocument(*base) : std::nullopt;

  JsonDocument result;
  Merger merger(result.GetAllocator());
  JsonValue merged =
      merger.document(baseDocument ? &*baseDocument : nullptr, *localDocument, *otherDocument);
  return MergedDocument{writeJson(merged), merger.report};
}

}  // namespace vorenta
