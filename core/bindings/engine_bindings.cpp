// The engine's JavaScript surface: one Store class whose methods take and give plain values and
// JSON text. Coarse on purpose: one call per user action or per view, never one per entry.
// Failures come back as values (false, "", "null"); nothing throws across the boundary.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>

#include "vorenta/demo.hpp"
#include "vorenta/rewards.hpp"
#include "vorenta/store.hpp"

namespace vorenta {
namespace {

std::optional<std::string> optionalText(const emscripten::val& value) {
  if (!value.isString()) return std::nullopt;
  return value.as<std::string>();
}

class StoreBinding {
 public:
  explicit StoreBinding(double seed) : store_(static_cast<std::uint64_t>(seed)) {}

  // Large texts cross the boundary as UTF-8 bytes in wasm memory: the page encodes straight into
  // the input buffer and decodes straight out of the output text, with no per-character copy.
  emscripten::val inputBuffer(std::size_t capacity) {
    input_.resize(capacity);
    return bytesOf(input_);
  }
  std::string_view input(std::size_t length) const {
    return std::string_view(input_).substr(0, length);
  }

  void loadEmpty() { store_.load(std::nullopt); }
  void loadInput(std::size_t length) { store_.load(input(length)); }
  bool importInput(std::size_t length) { return store_.importJson(input(length)); }
  bool replaceFromServerInput(std::size_t length) {
    return store_.replaceFromServer(input(length));
  }
  emscripten::val documentBytes() { return bytesOf(store_.documentText()); }
  emscripten::val exportBytes() { return bytesOf(store_.exportJson()); }
  emscripten::val documentFrameBytes() { return bytesOf(store_.documentFrame()); }
  emscripten::val dayMapBytes(const std::string& id) { return bytesOf(store_.dayMapText(id)); }
  std::string dayMapRevisionsJson() const {
    std::string out = "[";
    for (const auto& [id, revision] : store_.dayMapRevisions()) {
      if (out.size() > 1) out.push_back(',');
      out.push_back('[');
      appendJsonString(out, id);
      out.push_back(',');
      appendJsNumber(out, static_cast<double>(revision));
      out.push_back(']');
    }
    out.push_back(']');
    return out;
  }

  std::string habitsJson() {
    std::string out = "[";
    for (const auto& habit : store_.habits()) {
      if (out.size() > 1) out.push_back(',');
      appendHabitJson(out, habit);
    }
    out.push_back(']');
    return out;
  }
  std::string settingsJson() const { return writeJson(store_.settings()); }

  std::string dayMapJson(const std::string& id) const {
    std::string out = "{";
    const JsonValue* map = store_.dayMap(id);
    if (map && map->IsObject()) {
      for (const auto& day : map->GetObject()) {
        if (!parseDayKey(view(day.name))) continue;
        if (out.size() > 1) out.push_back(',');
        appendJsonString(out, view(day.name));
        out.push_back(':');
        appendEntryJson(out, readEntry(day.value));
      }
    }
    out.push_back('}');
    return out;
  }
  std::string entryJson(const std::string& id, const std::string& dayKey) const {
    const auto entry = store_.getEntry(id, dayKey);
    if (!entry) return "null";
    std::string out;
    appendEntryJson(out, *entry);
    return out;
  }

  double revision(const std::string& id) const { return static_cast<double>(store_.revision(id)); }
  double documentRevision() const { return static_cast<double>(store_.documentRevision()); }
  double totalCompletionsAll() const { return store_.totalCompletionsAll(); }

  std::string createHabit(const std::string& fields, const std::string& todayKey, double nowMs) {
    const auto today = parseDayKey(todayKey);
    if (!today) return "";
    return store_.createHabit(fields, *today, static_cast<std::int64_t>(nowMs)).value_or("");
  }
  bool updateHabit(const std::string& id, const std::string& changes) {
    return store_.updateHabit(id, changes);
  }
  void removeHabit(const std::string& id) { store_.removeHabit(id); }
  void moveHabit(const std::string& id, int direction) {
    store_.moveHabit(id, direction < 0 ? MoveDirection::Up : MoveDirection::Down);
  }
  bool setEntry(const std::string& id, const std::string& dayKey, const emscripten::val& entry) {
    const auto text = optionalText(entry);
    return store_.setEntry(id, dayKey,
                           text ? std::optional<std::string_view>(*text) : std::nullopt);
  }
  TapResult tapToday(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    return today ? store_.tapToday(id, *today) : TapResult{};
  }
  double decrementToday(const std::string& id, const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    return today ? store_.decrementToday(id, *today) : 0;
  }
  bool updateSettings(const std::string& changes) { return store_.updateSettings(changes); }
  bool loadDemoData(const std::string& todayKey) {
    const auto today = parseDayKey(todayKey);
    return today && vorenta::loadDemoData(store_, *today);
  }
  std::string newHabitId(double nowMs) {
    return store_.makeHabitId(static_cast<std::int64_t>(nowMs));
  }

 private:
  static emscripten::val bytesOf(std::string_view text) {
    return emscripten::val(emscripten::typed_memory_view(
        text.size(), reinterpret_cast<const unsigned char*>(text.data())));
  }

  HabitStore store_;
  std::string input_;
};

emscripten::val levelForTotalBinding(double total, const std::string& lang) {
  const WhaleLevelInfo info = levelForTotal(total, languageFromCode(lang));
  emscripten::val out = emscripten::val::object();
  out.set("level", info.level);
  out.set("name", std::string(info.name));
  out.set("current", info.current);
  out.set("nextAt", info.nextAt ? emscripten::val(*info.nextAt) : emscripten::val::null());
  out.set("progress", info.progress);
  return out;
}

}  // namespace
}  // namespace vorenta

EMSCRIPTEN_BINDINGS(vorenta_engine) {
  using namespace emscripten;
  using vorenta::StoreBinding;
  value_object<vorenta::TapResult>("TapResult")
      .field("value", &vorenta::TapResult::value)
      .field("completedNow", &vorenta::TapResult::completedNow);
  function("levelForTotal", &vorenta::levelForTotalBinding);
  class_<StoreBinding>("Store")
      .constructor<double>()
      .function("inputBuffer", &StoreBinding::inputBuffer)
      .function("loadEmpty", &StoreBinding::loadEmpty)
      .function("loadInput", &StoreBinding::loadInput)
      .function("importInput", &StoreBinding::importInput)
      .function("replaceFromServerInput", &StoreBinding::replaceFromServerInput)
      .function("documentBytes", &StoreBinding::documentBytes)
      .function("exportBytes", &StoreBinding::exportBytes)
      .function("documentFrameBytes", &StoreBinding::documentFrameBytes)
      .function("dayMapBytes", &StoreBinding::dayMapBytes)
      .function("dayMapRevisionsJson", &StoreBinding::dayMapRevisionsJson)
      .function("habitsJson", &StoreBinding::habitsJson)
      .function("settingsJson", &StoreBinding::settingsJson)
      .function("dayMapJson", &StoreBinding::dayMapJson)
      .function("entryJson", &StoreBinding::entryJson)
      .function("revision", &StoreBinding::revision)
      .function("documentRevision", &StoreBinding::documentRevision)
      .function("totalCompletionsAll", &StoreBinding::totalCompletionsAll)
      .function("createHabit", &StoreBinding::createHabit)
      .function("updateHabit", &StoreBinding::updateHabit)
      .function("removeHabit", &StoreBinding::removeHabit)
      .function("moveHabit", &StoreBinding::moveHabit)
      .function("setEntry", &StoreBinding::setEntry)
      .function("tapToday", &StoreBinding::tapToday)
      .function("decrementToday", &StoreBinding::decrementToday)
      .function("updateSettings", &StoreBinding::updateSettings)
      .function("loadDemoData", &StoreBinding::loadDemoData)
      .function("newHabitId", &StoreBinding::newHabitId);
}
