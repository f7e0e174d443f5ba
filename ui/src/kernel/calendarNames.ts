// Month and weekday names of both languages (their one home: the engine keeps none), and the
// little day-key arithmetic the grids need to label their cells. Day keys are calendar dates, so
// the arithmetic runs on UTC dates: no time zone or daylight-saving change can shift a day.

export const MONTH_NAMES_RU = [
  'Январь',
  'Февраль',
  'Март',
  'Апрель',
  'Май',
  'Июнь',
  'Июль',
  'Август',
  'Сентябрь',
  'Октябрь',
  'Ноябрь',
  'Декабрь',
] as const;
export const MONTH_SHORT_RU = [
  'янв',
  'фев',
  'мар',
  'апр',
  'май',
  'июн',
  'июл',
  'авг',
  'сен',
  'окт',
  'ноя',
  'дек',
] as const;
/** Monday first. */
export const WEEKDAY_SHORT_RU = ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'] as const;
export const MONTH_NAMES_EN = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
] as const;
export const MONTH_SHORT_EN = [
  'Jan',
  'Feb',
  'Mar',
  'Apr',
  'May',
  'Jun',
  'Jul',
  'Aug',
  'Sep',
  'Oct',
  'Nov',
  'Dec',
] as const;
/** Monday first. */
export const WEEKDAY_SHORT_EN = ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'] as const;

export const monthShortNames = (lang: string): readonly string[] =>
  lang === 'en' ? MONTH_SHORT_EN : MONTH_SHORT_RU;
export const monthNames = (lang: string): readonly string[] =>
  lang === 'en' ? MONTH_NAMES_EN : MONTH_NAMES_RU;

/** Weekday labels in the displayed week order: Sunday moves to the front when weeks start on it. */
export function weekdayShortNames(lang: string, weekStartsMonday: boolean): readonly string[] {
  const mondayFirst = lang === 'en' ? WEEKDAY_SHORT_EN : WEEKDAY_SHORT_RU;
  return weekStartsMonday ? mondayFirst : [mondayFirst[6], ...mondayFirst.slice(0, 6)];
}
