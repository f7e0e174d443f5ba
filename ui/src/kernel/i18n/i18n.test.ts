import { describe, expect, it } from 'vitest';
import { fill, textsEn, textsFor, textsRu, type TextKey } from '.';

describe('translation tables', () => {
  it('have the same keys in both languages, and no empty text', () => {
    expect(Object.keys(textsEn).sort()).toEqual(Object.keys(textsRu).sort());
    // The product's 206 keys plus the few this system adds.
    expect(Object.keys(textsRu)).toHaveLength(370);
    for (const key of Object.keys(textsRu) as TextKey[]) {
      expect(textsRu[key].trim(), key).not.toBe('');
      expect(textsEn[key].trim(), key).not.toBe('');
    }
  });

  // Texts whose typography is easy to lose in transcription: guillemets, curly quotes,
  // ellipses, dashes, emoji and placeholders.
  it.each([
    [
      'noHabitsHint',
      'Нажмите «Новая привычка» — и начните строить лучшую версию себя. Кит подождёт',
      'Tap “New habit” and start building a better you. The whale is waiting',
    ],
    ['searchPlaceholder', 'Поиск привычек…', 'Search habits…'],
    ['typeQuit', 'Бросаю 🚭', 'Quit 🚭'],
    [
      'whaleNext',
      'ещё {n} выполнений до следующего уровня',
      '{n} more completions to the next level',
    ],
    [
      'aboutText',
      'Ворента — трекер привычек. Без аккаунта данные хранятся только на вашем устройстве.',
      'Vorenta is a habit tracker. Without an account, data stays on your device.',
    ],
    ['daysShort', 'дн.', 'd'],
    [
      'gridSettingsHint',
      'Период и размер клеток этой привычки. «Авто» — по ширине экрана.',
      'Period and cell size for this habit. "Auto" fits the screen width.',
    ],
  ] as const)('%s reads exactly', (key, ru, en) => {
    expect(textsRu[key]).toBe(ru);
    expect(textsEn[key]).toBe(en);
  });
});

describe('textsFor', () => {
  it.each([
    ['en', textsEn],
    ['ru', textsRu],
    ['', textsRu],
    ['EN', textsRu],
    ['de', textsRu],
    [undefined, textsRu],
  ])('%s gives the right table', (lang, table) => {
    expect(textsFor(lang)).toBe(table);
  });
});

describe('fill', () => {
  it('replaces the first occurrence of each placeholder', () => {
    expect(fill(textsRu.whaleNext, { n: 7 })).toBe('ещё 7 выполнений до следующего уровня');
    expect(fill(textsEn.whaleNext, { n: 7 })).toBe('7 more completions to the next level');
    expect(fill('{a} {a}', { a: 1 })).toBe('1 {a}');
  });

  it('inserts values literally, even ones that look like replacement patterns', () => {
    expect(fill(textsEn.phoneCodeSent, { phone: '+7 $& 999' })).toBe('Code sent to +7 $& 999');
  });
});
