#include "random_document.hpp"

#include "vorenta/json.hpp"
#include "vorenta/random.hpp"

namespace vorenta::testing {

namespace {

constexpr const char* kGoalTypes[] = {"daily",    "weekly",   "monthly",
                                      "interval", "weekdays", "yearly"};

}  // namespace

std::string randomDocument(std::uint64_t seed, Day today) {
  Random random(seed);
  std::string out = "{\"version\":1,\"habits\":[";
  std::string entries = "{";
  const int habits = random.uniformInt(0, 5);
  for (int i = 0; i < habits; ++i) {
    const std::string id = "h" + std::to_string(i);
    if (i > 0) {
      out.push_back(',');
      entries.push_back(',');
    }
    out += "{\"id\":\"" + id + "\",\"name\":\"H\"";
    if (random.uniform() < 0.9) {
      out += ",\"goalType\":\"" + std::string(kGoalTypes[random.uniformInt(0, 5)]) + "\"";
    }
    // Chosen days of the week, now and then with numbers no day has, or on another goal type.
    if (random.uniform() < 0.4) {
      out += ",\"weekdays\":[";
      bool firstDay = true;
      for (int iso = 1; iso <= 7; ++iso) {
        if (random.uniform() < 0.5) continue;
        out += (firstDay ? "" : ",") + std::to_string(iso);
        firstDay = false;
      }
      if (random.uniform() < 0.1) out += firstDay ? "0,\"3\"" : ",9";
      out += "]";
    }
    if (random.uniform() < 0.9) {
      out += ",\"goalTimes\":" + std::to_string(random.uniformInt(-1, 8));
    } else {
      out += ",\"goalTimes\":\"3\"";
    }
    const bool quantity = random.uniform() < 0.3;
    out += quantity ? ",\"targetValue\":5" : ",\"targetValue\":1";
    out += random.uniform() < 0.2 ? ",\"type\":\"quit\"" : ",\"type\":\"build\"";
    const double created = random.uniform();
    const int history = random.uniformInt(1, 800);
    if (created < 0.85) {
      out += ",\"createdAt\":\"" + toDayKey(addDays(today, -random.uniformInt(-5, history))) + "\"";
    } else if (created < 0.92) {
      out += ",\"createdAt\":\"someday\"";
    }  // otherwise missing
    out += random.uniform() < 0.15 ? ",\"archived\":true}" : ",\"archived\":false}";

    entries += "\"" + id + "\":{";
    bool first = true;
    const double density = random.uniform();
    for (Day day = addDays(today, -history - 20); day <= addDays(today, 2); ++day) {
      if (random.uniform() > density) continue;
      if (!first) entries.push_back(',');
      first = false;
      entries += "\"" + toDayKey(day) + "\":";
      const double kind = random.uniform();
      if (kind < 0.08) {
        entries += "{\"value\":0,\"skip\":true}";
      } else if (kind < 0.1) {
        entries += "{\"value\":1,\"skip\":\"true\"}";
      } else if (kind < 0.12) {
        entries += "{\"value\":\"2\"}";
      } else if (kind < 0.13) {
        entries += "{\"value\":-1}";
      } else if (kind < 0.14) {
        entries += "{\"note\":\"n\"}";
      } else {
        entries += "{\"value\":" + std::to_string(quantity ? random.uniformInt(1, 7) : 1) + "}";
      }
    }
    if (random.uniform() < 0.2) {
      entries += std::string(first ? "" : ",") + "\"2025-02-30\":{\"value\":1},\"x\":{\"value\":1}";
    }
    entries.push_back('}');
  }
  out += "],\"entries\":" + entries + "}}";
  return out;
}

}  // namespace vorenta::testing
