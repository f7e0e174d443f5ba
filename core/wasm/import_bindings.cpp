// The importers' JavaScript surface, a module of its own that only the import worker loads: one
// Importer whose preview tells a picked file apart and reads it (core/import/include/vorenta/
// import/import.hpp), and gives the habits it would bring as the engine store's addHabits takes
// them. It changes no document: the page's store applies the plan. core/wasm/import.d.ts
// describes every member.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "vorenta/import/import.hpp"
#include "wasm_bytes.hpp"

namespace vorenta {
namespace {

class ImporterBinding {
 public:
  emscripten::val inputBuffer(std::size_t capacity) { return input_.reserve(capacity); }

  // The file's bytes (or an archive's files as JSON) in the input buffer, a CSV read with the
  // columns given ("null": the ones its header names).
  std::string previewImport(std::size_t length, bool unpackedArchive,
                            const std::string& columnsJson) {
    ImportInput input;
    input.bytes = input_.take(length);
    input.unpackedArchive = unpackedArchive;
    input.columns = csvColumnsFromJson(columnsJson);
    auto result = vorenta::previewImport(input);
    std::string answer = importPreviewJson(result);
    plan_.reset();
    if (auto* preview = std::get_if<ImportPreview>(&result)) plan_ = std::move(preview->plan);
    return answer;
  }

  // The last preview's habits, or an empty list when it gave none.
  emscripten::val plannedHabits() {
    planned_ = plan_ ? importedHabitsJson(*plan_) : "[]";
    return bindings::bytesOf(planned_);
  }

 private:
  bindings::InputBuffer input_;
  std::optional<ImportPlan> plan_;
  std::string planned_;
};

}  // namespace
}  // namespace vorenta

EMSCRIPTEN_BINDINGS(vorenta_import) {
  using vorenta::ImporterBinding;
  emscripten::class_<ImporterBinding>("Importer")
      .constructor<>()
      .function("inputBuffer", &ImporterBinding::inputBuffer)
      .function("previewImport", &ImporterBinding::previewImport)
      .function("plannedHabits", &ImporterBinding::plannedHabits);
}
