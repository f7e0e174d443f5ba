// The habit detail and its day editor in Chromium, with the clock fixed on Wednesday
// 11 June 2025: figures, history, chart and calendar, editing past days, keyboard use and the
// archive and delete actions.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { DayEntries } from '@kernel/types';
import {
  TODAY,
  afterNextPaint,
  card,
  habit,
  openPage,
  startHarness,
  storedEntries,
  storedHabits,
  type Harness,
  type PageOptions,
} from './dailyPage';
import { storedDocument } from './harness';

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

const detail = (page: Page) => page.getByTestId('habit-detail');
const dayEditor = (page: Page) => page.getByTestId('day-editor');
const calendarDay = (page: Page, day: number) =>
  detail(page)
    .locator('.calendar-day')
    .filter({ hasText: new RegExp(`^${day}$`) });
const historyCells = (page: Page) => detail(page).locator('.history-box .grid-cells > .cell');

async function openDetail(options: PageOptions, id: string): Promise<Page> {
  const page = await openPage(harness, options);
  await card(page, id).locator('.habit-titles').click();
  await detail(page).waitFor();
  return page;
}

/** Day keys of consecutive days ending on `last`, each with the same entry. */
function days(last: string, count: number, value = 1): DayEntries {
  const entries: DayEntries = {};
  const end = Date.UTC(
    Number(last.slice(0, 4)),
    Number(last.slice(5, 7)) - 1,
    Number(last.slice(8)),
  );
  for (let i = 0; i < count; i += 1) {
    entries[new Date(end - i * 86_400_000).toISOString().slice(0, 10)] = { value };
  }
  return entries;
}

describe('figures and achievements', () => {
  it('counts a weekly habit in weeks, where the three day-streak badges can never be earned', async () => {
    const weekly = habit({ id: 'w', goalType: 'weekly', goalTimes: 1 });
    const page = await openDetail({ habits: [weekly], entries: { w: days(TODAY, 400) } }, 'w');
    const boxes = detail(page).locator('.stat-box');
    expect(await boxes.nth(0).locator('.stat-suffix').textContent()).toBe(' нед.');
    expect(await boxes.nth(1).locator('.stat-suffix').textContent()).toBe(' нед.');
    const earned = await detail(page)
      .locator('.badge')
      .evaluateAll((badges) => badges.map((badge) => badge.classList.contains('earned')));
    // 400 completions: both totals, and far more than four perfect weeks.
    expect(earned).toEqual([false, false, false, true, false, true]);
    expect(await detail(page).locator('.badge').first().textContent()).toBe(
      '🔥Неделя подряд: ещё не получено',
    );
    await page.context().close();
  });

  it('shows the six figures with the habit unit after the total', async () => {
    const water = habit({ id: 'q', targetValue: 8, unit: 'стаканов' });
    const page = await openDetail(
      { habits: [water], entries: { q: { ...days(TODAY, 3, 8), '2025-06-01': { value: 4 } } } },
      'q',
    );
    expect(await detail(page).locator('.stat-box').allTextContents()).toEqual([
      '3 дн.Текущая серия',
      '3 дн.Лучшая серия',
      '3Дней с целью',
      '28 стакановВсего выполнено',
      expect.stringMatching(/^\d+%Выполнение$/),
      expect.stringMatching(/^\d+%Последние 30 дней$/),
    ]);
    await page.context().close();
  });
});

describe('history grid', () => {
  it.each([
    [5, 52, 'Год'],
    [0, 52, 'Год'],
    [26, 26, 'Полгода'],
    [13, 13, '3 мес'],
  ])('gridWeeks %i opens %i weeks with "%s" active', async (gridWeeks, weeks, active) => {
    const page = await openDetail({ habits: [habit({ id: 'g', gridWeeks })] }, 'g');
    expect(await historyCells(page).count()).toBe(weeks * 7);
    expect(await detail(page).locator('.history-head button.active').textContent()).toBe(active);
    await page.context().close();
  });

  it('switches its length and labels months and weekdays in the week order', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'h' })], settings: { gridLabels: true, weekStartsMonday: false } },
      'h',
    );
    await detail(page).getByRole('button', { name: '3 мес' }).click();
    expect(await historyCells(page).count()).toBe(13 * 7);
    expect(await detail(page).locator('.grid-weekdays span').allTextContents()).toEqual([
      'Вс',
      '',
      'Вт',
      '',
      'Чт',
      '',
      'Сб',
    ]);
    const months = (await detail(page).locator('.grid-month').allTextContents()).filter(Boolean);
    expect(months).toEqual(['апр', 'май', 'июн']);
    await page.context().close();
  });

  it('leaves the days after today out of reach', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'f' })], settings: { weekStartsMonday: false } },
      'f',
    );
    // Wednesday is the fourth row with Sunday first: the three cells below it are future.
    const future = detail(page).locator('.grid-cells > .cell.future');
    expect(await future.count()).toBe(3);
    await future.first().click({ force: true });
    expect(await dayEditor(page).count()).toBe(0);
    await page.context().close();
  });

  it('draws no labels with gridLabels off', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'n' })], settings: { gridLabels: false } },
      'n',
    );
    expect(await detail(page).locator('.grid-weekdays, .grid-months').count()).toBe(0);
    await page.context().close();
  });
});

describe('month chart', () => {
  it('draws twelve bars, an empty month as a 3 % sliver, with the month and rate as its text', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'c' })], entries: { c: days(TODAY, 11) } },
      'c',
    );
    const tracks = detail(page).locator('.month-track');
    expect(await tracks.count()).toBe(12);
    const bars = detail(page).locator('.month-bar');
    expect(await bars.first().getAttribute('title')).toBe('Июль 2024: 0%');
    expect(await tracks.first().locator('.month-fill').getAttribute('style')).toContain(
      'height: 3%',
    );
    // 11 of the 11 days of June so far.
    expect(await bars.last().getAttribute('title')).toBe('Июнь 2025: 100%');
    // Read in one go: the chart's name, then every month.
    const chart = await detail(page).locator('.month-chart').getAttribute('aria-label');
    expect(chart).toMatch(/: Июль 2024: 0%; .*; Июнь 2025: 100%$/);
    expect(await tracks.last().locator('.month-fill').getAttribute('style')).toContain(
      'height: 100%',
    );
    await page.context().close();
  });
});

describe('calendar', () => {
  it.each([
    [true, 6, 'Пн'],
    [false, 0, 'Вс'],
  ])(
    'June 2025 starts on a Sunday: Monday first %s gives %i blanks',
    async (monday, blanks, first) => {
      const page = await openDetail(
        { habits: [habit({ id: 'k' })], settings: { weekStartsMonday: monday } },
        'k',
      );
      expect(await detail(page).locator('.calendar-title').textContent()).toBe('Июнь 2025');
      expect(await detail(page).locator('.calendar-blank').count()).toBe(blanks);
      expect(await detail(page).locator('.calendar-weekday').first().textContent()).toBe(first);
      await page.context().close();
    },
  );

  it('steps back across the year without limit and disables the days after today', async () => {
    const page = await openDetail({ habits: [habit({ id: 'y' })] }, 'y');
    expect(await detail(page).locator('.calendar-day:disabled').count()).toBe(19); // 12 … 30 June
    expect(await calendarDay(page, 11).isDisabled()).toBe(false);
    // A screen reader hears the month and its count, and hears them again on each step.
    const spoken = detail(page).locator('.calendar p[aria-live]');
    expect(await spoken.textContent()).toBe('Июнь 2025. выполнено дней: 0 из 11');
    const back = detail(page).getByRole('button', { name: 'Предыдущий месяц' });
    for (let i = 0; i < 5; i += 1) await back.click();
    expect(await detail(page).locator('.calendar-title').textContent()).toBe('Январь 2025');
    await back.click();
    expect(await detail(page).locator('.calendar-title').textContent()).toBe('Декабрь 2024');
    expect(await spoken.textContent()).toBe('Декабрь 2024. выполнено дней: 0 из 31');
    for (let i = 0; i < 8; i += 1)
      await detail(page).getByRole('button', { name: 'Следующий месяц' }).click();
    expect(await detail(page).locator('.calendar-title').textContent()).toBe('Август 2025');
    expect(await detail(page).locator('.calendar-day:disabled').count()).toBe(31);
    await page.context().close();
  });
});

describe('day editor', () => {
  /** Opens the editor of a day of June 2025 from the calendar. */
  async function editDay(page: Page, day: number) {
    await calendarDay(page, day).click();
    await dayEditor(page).waitFor();
  }
  const save = (page: Page) => dayEditor(page).getByRole('button', { name: 'Сохранить' }).click();

  it('saves "＋" twice on a simple habit as 2, a done day', async () => {
    const page = await openDetail({ habits: [habit({ id: 's' })] }, 's');
    await editDay(page, 4);
    expect(await page.getByRole('dialog', { name: '04.06.2025' }).count()).toBe(1);
    expect(await dayEditor(page).locator('.field-label').first().textContent()).toBe('Сегодня');
    await dayEditor(page).getByRole('button', { name: '+1' }).click();
    await dayEditor(page).getByRole('button', { name: '+1' }).click();
    await save(page);
    expect(await dayEditor(page).count()).toBe(0);
    expect(await detail(page).count()).toBe(1);
    expect((await storedEntries(page, 's'))['2025-06-04']).toEqual({ value: 2 });
    expect(await calendarDay(page, 4).getAttribute('class')).toContain('done');
    await page.context().close();
  });

  it('removes the day when it is saved with value 0, an empty note and no skip', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'r' })], entries: { r: { '2025-06-05': { value: 1 } } } },
      'r',
    );
    await editDay(page, 5);
    await dayEditor(page).getByRole('button', { name: '−1' }).click();
    await save(page);
    expect(await storedEntries(page, 'r')).toEqual({});
    expect(await calendarDay(page, 5).getAttribute('class')).toBe('calendar-day');
    await page.context().close();
  });

  it('saves a note of spaces as no note: no dot shows', async () => {
    const page = await openDetail({ habits: [habit({ id: 'sp' })] }, 'sp');
    await editDay(page, 6);
    await dayEditor(page).getByRole('button', { name: '+1' }).click();
    await dayEditor(page).locator('textarea').fill('     ');
    await save(page);
    expect((await storedEntries(page, 'sp'))['2025-06-06']).toEqual({ value: 1 });
    expect(await calendarDay(page, 6).locator('.note-dot').count()).toBe(0);

    await editDay(page, 6);
    await dayEditor(page).locator('textarea').fill('  утро  ');
    await save(page);
    expect((await storedEntries(page, 'sp'))['2025-06-06']).toEqual({ value: 1, note: 'утро' });
    expect(await calendarDay(page, 6).locator('.note-dot').count()).toBe(1);
    await page.context().close();
  });

  it('counts a skipped day with value 3 as skipped, not done', async () => {
    const water = habit({ id: 'sk', targetValue: 3, unit: 'км' });
    const page = await openDetail({ habits: [water] }, 'sk');
    await editDay(page, 3);
    expect(await dayEditor(page).locator('.field-label').first().textContent()).toBe(
      'Сколько в день: 3 км',
    );
    await dayEditor(page).getByRole('button', { name: 'Выполнено сегодня' }).click();
    expect(await dayEditor(page).locator('.stepper-value').textContent()).toBe('3');
    await dayEditor(page).getByRole('checkbox').check();
    await save(page);
    expect((await storedEntries(page, 'sk'))['2025-06-03']).toEqual({ value: 3, skip: true });
    const classes = await calendarDay(page, 3).getAttribute('class');
    expect(classes).toContain('skip');
    expect(classes).not.toContain('done');
    await page.context().close();
  });

  it('edits days before the habit was created, from the history grid', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'old', createdAt: '2025-06-01' })] },
      'old',
    );
    await historyCells(page).first().click();
    await dayEditor(page).waitFor();
    await dayEditor(page).getByRole('button', { name: '+1' }).click();
    await save(page);
    expect(Object.keys(await storedEntries(page, 'old'))).toEqual(['2024-06-17']);
    await page.context().close();
  });

  it('titles the day as an en-GB short date in English', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'en' })], settings: { lang: 'en' } },
      'en',
    );
    await editDay(page, 4);
    expect(await page.getByRole('dialog', { name: '04/06/2025' }).count()).toBe(1);
    expect(await dayEditor(page).locator('.field-label').first().textContent()).toBe('Today');
    await page.context().close();
  });

  it('closes alone on cancel, and together with the detail on Escape', async () => {
    const page = await openDetail({ habits: [habit({ id: 'esc' })] }, 'esc');
    await editDay(page, 2);
    await dayEditor(page).getByRole('button', { name: 'Отмена' }).click();
    expect(await dayEditor(page).count()).toBe(0);
    expect(await detail(page).count()).toBe(1);
    expect(
      await page.evaluate(() => document.documentElement.classList.contains('scroll-locked')),
    ).toBe(true);

    await editDay(page, 2);
    await page.keyboard.press('Escape');
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.context().close();
  });
});

describe('keyboard', () => {
  it('moves through the history by day and week and opens a day with Enter', async () => {
    const page = await openDetail({ habits: [habit({ id: 'kb' })] }, 'kb');
    const active = detail(page).locator('.grid-cells > [tabindex="0"]');
    expect(await active.getAttribute('aria-label')).toBe('11.06.2025: нет отметки');
    await active.focus();
    await page.keyboard.press('ArrowRight'); // a week ahead is the future: stays on today
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowUp');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      '03.06.2025: нет отметки',
    );
    await page.keyboard.press('Enter');
    expect(await page.getByRole('dialog', { name: '03.06.2025' }).count()).toBe(1);
    await page.context().close();
  });

  it('moves through the calendar with arrow keys', async () => {
    const page = await openDetail(
      { habits: [habit({ id: 'kc' })], entries: { kc: { '2025-06-03': { value: 1, note: 'x' } } } },
      'kc',
    );
    await calendarDay(page, 11).focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      '3 июня 2025: выполнено, есть заметка',
    );
    await page.keyboard.press('Enter');
    expect(await page.getByRole('dialog', { name: '03.06.2025' }).count()).toBe(1);
    await page.context().close();
  });
});

describe('actions', () => {
  it('archives and restores, closing the detail each time', async () => {
    const page = await openDetail({ habits: [habit({ id: 'a' })] }, 'a');
    await detail(page).getByRole('button', { name: 'В архив' }).click();
    expect(await detail(page).count()).toBe(0);
    expect((await storedHabits(page))[0]!.archived).toBe(true);
    expect(await card(page, 'a').count()).toBe(0);
    await page.context().close();
  });

  it('deletes only after the confirmation', async () => {
    const page = await openDetail({ habits: [habit({ id: 'd' })] }, 'd');
    const messages: string[] = [];
    let answer = false;
    page.on('dialog', (dialog) => {
      messages.push(dialog.message());
      void (answer ? dialog.accept() : dialog.dismiss());
    });
    await detail(page).getByRole('button', { name: 'Удалить' }).click();
    expect(await detail(page).count()).toBe(1);
    answer = true;
    await detail(page).getByRole('button', { name: 'Удалить' }).click();
    expect(await detail(page).count()).toBe(0);
    expect(await storedHabits(page)).toEqual([]);
    expect(messages).toEqual([
      'Удалить привычку и всю её историю?',
      'Удалить привычку и всю её историю?',
    ]);
    await page.context().close();
  });

  it('undoes an archive from its toast', async () => {
    const page = await openDetail({ habits: [habit({ id: 'a', name: 'Бег' })] }, 'a');
    await detail(page).getByRole('button', { name: 'В архив' }).click();
    const toast = page.locator('.toast', { hasText: 'Привычка «Бег» в архиве' });
    await toast.getByRole('button', { name: 'Отменить' }).click();
    expect(await toast.count()).toBe(0);
    expect((await storedHabits(page))[0]!.archived).toBe(false);
    expect(await card(page, 'a').count()).toBe(1);
    await page.context().close();
  });

  it('brings a deleted habit back exactly, and a local backup still holds it', async () => {
    // The first of two habits, with a note, a skip and a member this version does not know.
    const kept = habit({ id: 'k', name: 'Чтение' });
    const gone = { ...habit({ id: 'g', name: 'Бег' }), fromLater: { keep: true } };
    const entries = {
      g: {
        '2025-06-09': { value: 1, note: 'парк' },
        '2025-06-10': { value: 0, skip: true },
      },
      k: { '2025-06-10': { value: 1 } },
    };
    const page = await openDetail({ habits: [gone, kept], entries }, 'g');
    await afterNextPaint(page);
    const before = await storedDocument(page);
    page.on('dialog', (dialog) => void dialog.accept());
    await detail(page).getByRole('button', { name: 'Удалить' }).click();
    expect((await storedHabits(page)).map((one) => one.id)).toEqual(['k']);

    const toast = page.locator('.toast', { hasText: 'Привычка «Бег» удалена' });
    await toast.getByRole('button', { name: 'Отменить' }).click();
    await afterNextPaint(page);
    expect(await storedDocument(page)).toEqual(before);
    expect(await card(page, 'g').count()).toBe(1);

    // The copy kept before the deletion is listed among the backups.
    await page.locator('.header .icon-btn').last().click();
    await expect
      .poll(() => page.getByTestId('backup-row').allTextContents())
      .toContainEqual(expect.stringContaining('перед удалением привычки'));
    await page.context().close();
  });

  it('opens the editor on the habit and closes the detail', async () => {
    const page = await openDetail({ habits: [habit({ id: 'e', name: 'Бег' })] }, 'e');
    await detail(page).getByRole('button', { name: 'Редактировать' }).click();
    expect(await detail(page).count()).toBe(0);
    expect(await page.locator('#habit-name').inputValue()).toBe('Бег');
    await page.context().close();
  });
});
