// The demo document: six habits with a few months of randomly drawn history, for trying the
// program out (the page address carries "demo").
#pragma once

#include <string>

#include "vorenta/days.hpp"
#include "vorenta/random.hpp"

namespace vorenta {

class HabitStore;

/// The demo document as JSON text, with today's entries fixed.
std::string demoDocumentJson(Day today, Random& random);

/// Imports the demo document unless the store already holds a habit (archived ones count).
/// Gives true when the document was replaced.
bool loadDemoData(HabitStore& store, Day today);

}  // namespace vorenta
