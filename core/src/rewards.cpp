#include "vorenta/rewards.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "vorenta/rules.hpp"

namespace vorenta {

const std::array<WhaleLevel, 8>& whaleLevels() {
  static constexpr std::array<WhaleLevel, 8> kLevels = {{
      {"Икринка", "Roe", 0},
      {"Малёк", "Fry", 10},
      {"Рыбка", "Fish", 40},
      {"Дельфин", "Dolphin", 120},
      {"Акула дисциплины", "Discipline shark", 300},
      {"Белуха", "Beluga", 700},
      {"Горбатый кит", "Humpback", 1500},
      {"Синий кит", "Blue whale", 4000},
  }};
  return kLevels;
}

WhaleLevelInfo levelForTotal(double total, Language language) {
  const auto& levels = whaleLevels();
  int level = 0;
  for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
    if (levels[i].at <= total) level = i;
  }
  const WhaleLevel& current = levels[level];
  WhaleLevelInfo info;
  info.level = level;
  info.name = language == Language::En ? current.nameEn : current.nameRu;
  info.current = total;
  if (level + 1 < static_cast<int>(levels.size())) {
    info.nextAt = levels[level + 1].at;
    info.progress = std::min(1.0, (total - current.at) / (*info.nextAt - current.at));
  } else {
    info.progress = 1;
  }
  return info;
}

std::optional<WhaleLevelInfo> levelUpAt(double total, Language language) {
  const WhaleLevelInfo now = levelForTotal(total, language);
  if (levelForTotal(total - 1, language).level < now.level) return now;
  return std::nullopt;
}

std::array<Achievement, 6> habitAchievements(const HabitStats& stats) {
  const bool days = stats.streakUnit == StreakUnit::Days;
  return {{
      {"achStreak7", "🔥", days && stats.bestStreak >= 7},
      {"achStreak30", "🌕", days && stats.bestStreak >= 30},
      {"achStreak100", "💯", days && stats.bestStreak >= 100},
      {"achTotal100", "⭐", stats.totalCompletions >= 100},
      {"achTotal500", "🏆", stats.totalCompletions >= 500},
      {"achPerfect4", "✨", stats.perfectWeeks >= 4},
  }};
}

int weeklyQuestTarget(std::size_t activeHabits) {
  // Two multiplications, each rounded to double: n × 7 is exact, × 0.7 is where 25 habits land
  // just below 122.5.
  const double habitDays = static_cast<double>(activeHabits) * 7.0;
  const double product = habitDays * 0.7;
  const double down = std::floor(product);
  const double rounded = product - down >= 0.5 ? down + 1 : down;
  return static_cast<int>(std::max(5.0, rounded));
}

WeeklyQuest weeklyQuest(const std::vector<std::pair<const HabitView*, const DayIndex*>>& active,
                        Day today) {
  WeeklyQuest quest;
  quest.target = weeklyQuestTarget(active.size());
  const Day monday = startOfWeek(today);
  for (const auto& [habit, days] : active) {
    const auto [begin, end] = days->range(monday, today);
    for (const DayRecord* record = begin; record != end; ++record) {
      if (isDone(*habit, record)) ++quest.progress;
    }
  }
  return quest;
}

const std::array<std::string_view, 10>& generalPhrases(Language language) {
  static constexpr std::array<std::string_view, 10> kRu = {
      "Отлично! Ещё один шаг к цели",
      "Так держать! Кит гордится вами",
      "Сделано! Маленькие шаги — большие перемены ✨",
      "Класс! Сегодняшняя клетка закрашена 🟩",
      "Есть! Привычка крепнет с каждым днём 💪",
      "Великолепно! Вы сильнее, чем вчера 🔥",
      "Готово! Постоянство — ваша суперсила ⭐",
      "Молодец! Завтра будет ещё легче 🌅",
      "Супер! Дисциплина победила лень 🏆",
      "Плюс один день к лучшей версии себя 🌱",
  };
  static constexpr std::array<std::string_view, 10> kEn = {
      "Great! One more step",
      "Keep it up! The whale is proud",
      "Done! Small steps — big changes ✨",
      "Nice! Today’s square is filled 🟩",
      "Yes! The habit grows stronger 💪",
      "Awesome! Stronger than yesterday 🔥",
      "Done! Consistency is your superpower ⭐",
      "Well done! Tomorrow will be easier 🌅",
      "Super! Discipline beats laziness 🏆",
      "One more day towards a better you 🌱",
  };
  return language == Language::En ? kEn : kRu;
}

const std::array<std::string_view, 3>& streakPhrases(Language language) {
  static constexpr std::array<std::string_view, 3> kRu = {
      "🔥 Серия {n} — не останавливайтесь!",
      "🔥 Уже {n} подряд! Невероятно!",
      "🔥 {n} подряд — вы машина!",
  };
  static constexpr std::array<std::string_view, 3> kEn = {
      "🔥 Streak {n} — keep going!",
      "🔥 {n} in a row! Incredible!",
      "🔥 {n} straight — unstoppable!",
  };
  return language == Language::En ? kEn : kRu;
}

std::string motivationPhrase(Language language, int streak, std::string_view unitText,
                             Random& random) {
  if (streak >= 3 && random.uniform() < 0.5) {
    const auto& phrases = streakPhrases(language);
    std::string phrase(phrases[static_cast<std::size_t>(random.uniformInt(0, 2))]);
    const auto at = phrase.find("{n}");
    phrase.replace(at, 3, std::to_string(streak) + " " + std::string(unitText));
    return phrase;
  }
  const auto& phrases = generalPhrases(language);
  return std::string(phrases[static_cast<std::size_t>(random.uniformInt(0, 9))]);
}

}  // namespace vorenta
