// The habit editor in Chromium: what it saves, its number fields, reminders, and the keyboard.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { habit, openPage, startHarness, storedHabits, type Harness } from './dailyPage';

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

const editor = (page: Page) => page.getByRole('dialog');
const saveButton = (page: Page) => editor(page).getByRole('button', { name: 'Сохранить' });

async function openNewEditor(page: Page) {
  await page
    .getByRole('button', { name: /Новая привычка/ })
    .first()
    .click();
  await expect.poll(() => editor(page).count()).toBe(1);
}

describe('habit editor', () => {
  it('keeps Save disabled for a name of spaces and saves a name trimmed', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    const name = editor(page).getByLabel('Название');
    // The name field has the focus as soon as the dialog opens.
    expect(await name.evaluate((element) => element === document.activeElement)).toBe(true);
    await name.fill('   ');
    expect(await saveButton(page).isDisabled()).toBe(true);
    await name.fill('  Бег  ');
    await name.press('Enter'); // Enter does not save
    expect(await editor(page).count()).toBe(1);
    await saveButton(page).click();
    expect(await editor(page).count()).toBe(0);
    const [saved] = await storedHabits(page);
    expect(saved).toMatchObject({
      name: 'Бег',
      icon: '💧',
      color: 'teal',
      type: 'build',
      goalType: 'daily',
      goalTimes: 1,
      targetValue: 1,
      unit: '',
      reminders: [],
      gridWeeks: 0,
      gridCell: 'm',
    });
    await page.context().close();
  });

  it('shows the target 8 for a new quantity and forgets target and unit when it is turned off', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    await editor(page).getByLabel('Название').fill('Вода');
    await editor(page).getByTestId('quantity').check();
    expect(await editor(page).getByTestId('target').inputValue()).toBe('8');
    await editor(page).getByTestId('target').fill('12');
    await editor(page).getByTestId('unit').fill('стаканов');
    await editor(page).getByTestId('quantity').uncheck();
    await saveButton(page).click();
    expect((await storedHabits(page))[0]).toMatchObject({ targetValue: 1, unit: '' });
    await page.context().close();
  });

  it('keeps the goal number across goal types and saves 1 for a daily goal', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    await editor(page).getByLabel('Название').fill('Зал');
    const goal = editor(page).getByTestId('goal-type');
    await goal.getByRole('button', { name: 'Раз в неделю' }).click();
    expect(await editor(page).getByTestId('goal-times').inputValue()).toBe('3');
    await editor(page).getByTestId('goal-times').fill('4');
    await goal.getByRole('button', { name: 'Каждый день' }).click();
    expect(await editor(page).getByTestId('goal-times').count()).toBe(0);
    await goal.getByRole('button', { name: 'Раз в неделю' }).click();
    expect(await editor(page).getByTestId('goal-times').inputValue()).toBe('4');
    await goal.getByRole('button', { name: 'Каждый день' }).click();
    await saveButton(page).click();
    expect((await storedHabits(page))[0]).toMatchObject({ goalType: 'daily', goalTimes: 1 });
    await page.context().close();
  });

  it('offers chosen days of the week, Monday to Sunday, at least one of them', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    await editor(page).getByLabel('Название').fill('Бассейн');
    await editor(page)
      .getByTestId('goal-type')
      .getByRole('button', { name: 'По дням недели' })
      .click();
    const days = editor(page).getByTestId('goal-weekdays').getByRole('button');
    expect(await days.allTextContents()).toEqual(['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс']);
    const pressed = () =>
      days.evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-pressed')));
    expect(await pressed()).toEqual(['true', 'false', 'true', 'false', 'true', 'false', 'false']);
    // None chosen is refused where it is shown.
    for (const name of ['Пн', 'Ср', 'Пт']) await days.getByText(name, { exact: true }).click();
    expect(await editor(page).getByTestId('goal-times-error').textContent()).toBe(
      'Выберите хотя бы один день',
    );
    expect(await saveButton(page).isDisabled()).toBe(true);
    await days.getByText('Сб', { exact: true }).click();
    await days.getByText('Вт', { exact: true }).click();
    await saveButton(page).click();
    expect((await storedHabits(page))[0]).toMatchObject({
      goalType: 'weekdays',
      goalTimes: 2,
      weekdays: [2, 6],
    });
    // Today, Wednesday 11 June, is not due: its cell is dimmed as a day of rest.
    expect(await page.locator('.habit-card .cell.today').getAttribute('class')).toContain('rest');
    await page.context().close();
  });

  it('turns cleared number fields into their lower bounds at once', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    await editor(page).getByLabel('Название').fill('Чтение');
    await editor(page)
      .getByTestId('goal-type')
      .getByRole('button', { name: 'Раз в месяц' })
      .click();
    const times = editor(page).getByTestId('goal-times');
    expect(await times.getAttribute('max')).toBe('31');
    await times.fill('');
    expect(await times.inputValue()).toBe('1');
    await times.fill('0');
    expect(await times.inputValue()).toBe('1');
    await editor(page).getByTestId('quantity').check();
    const target = editor(page).getByTestId('target');
    await target.fill('');
    expect(await target.inputValue()).toBe('2');
    // A value above the field's maximum is kept as typed.
    await times.fill('40');
    await saveButton(page).click();
    expect((await storedHabits(page))[0]).toMatchObject({
      goalType: 'monthly',
      goalTimes: 40,
      targetValue: 2,
    });
    await page.context().close();
  });

  it('keeps reminder times unique, and a removed one not at all', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    await editor(page).getByLabel('Название').fill('Витамины');
    const add = editor(page).getByRole('button', { name: /Добавить время/ });
    await add.click();
    await add.click();
    await add.click();
    const rows = editor(page).getByTestId('reminders').locator('input[type="time"]');
    expect(
      await rows.evaluateAll((inputs) => inputs.map((input) => (input as HTMLInputElement).value)),
    ).toEqual(['09:00', '10:00', '11:00']);
    // A time another row holds is refused where it was typed, and Save waits.
    await rows.nth(1).fill('09:00');
    expect(await rows.nth(1).getAttribute('aria-invalid')).toBe('true');
    expect(await editor(page).getByTestId('reminders').textContent()).toContain(
      'Это время уже есть',
    );
    expect(await saveButton(page).isDisabled()).toBe(true);
    await rows.nth(1).fill('21:30');
    expect(await saveButton(page).isEnabled()).toBe(true);
    await editor(page).getByRole('button', { name: 'Удалить 21:30' }).click();
    expect(await rows.count()).toBe(2);
    await saveButton(page).click();
    expect((await storedHabits(page))[0]!.reminders).toEqual(['09:00', '11:00']);
    await page.context().close();
  });

  it('refuses an interval of 0 days where it was typed, instead of making it 1', async () => {
    const page = await openPage(harness);
    await openNewEditor(page);
    await editor(page).getByLabel('Название').fill('Полив');
    await editor(page)
      .getByTestId('goal-type')
      .getByRole('button', { name: 'Каждые N дней' })
      .click();
    const times = editor(page).getByTestId('goal-times');
    await times.fill('0');
    expect(await times.inputValue()).toBe('0');
    expect(await times.getAttribute('aria-invalid')).toBe('true');
    expect(await editor(page).getByTestId('goal-times-error').textContent()).toBe(
      'Интервал — не меньше 1 дня',
    );
    expect(await saveButton(page).isDisabled()).toBe(true);
    await times.fill('');
    expect(await saveButton(page).isDisabled()).toBe(true);
    await times.fill('4');
    expect(await editor(page).getByTestId('goal-times-error').count()).toBe(0);
    await saveButton(page).click();
    expect((await storedHabits(page))[0]).toMatchObject({ goalType: 'interval', goalTimes: 4 });
    await page.context().close();
  });

  it('edits a habit keeping its id, order, creation day and archive flag', async () => {
    const stored = habit({
      id: 'keep',
      name: 'Старое',
      order: 7,
      createdAt: '2024-02-29',
      goalType: 'daily',
      goalTimes: 1,
      gridWeeks: 52,
      gridCell: 'xl',
      category: 'Дом',
    });
    const page = await openPage(harness, { habits: [stored] });
    await page.evaluate(
      (h) => window.vorentaProbe!.navigation!.open({ screen: 'editor', habit: h }),
      (await storedHabits(page))[0]!,
    );
    await expect.poll(() => editor(page).count()).toBe(1);
    expect(await editor(page).getByRole('heading').textContent()).toBe('Редактировать');
    // A daily habit shows its own stored number (1) when switched to weekly, not the default 3.
    await editor(page)
      .getByTestId('goal-type')
      .getByRole('button', { name: 'Раз в неделю' })
      .click();
    expect(await editor(page).getByTestId('goal-times').inputValue()).toBe('1');
    expect(
      await editor(page)
        .getByTestId('grid-cell')
        .getByRole('button', { name: 'Огромные' })
        .getAttribute('aria-pressed'),
    ).toBe('true');
    await editor(page).getByLabel('Название').fill('Новое');
    await editor(page).getByRole('radio', { name: 'Небо' }).click();
    await saveButton(page).click();
    const [saved] = await storedHabits(page);
    expect(saved).toMatchObject({
      id: 'keep',
      order: 7,
      createdAt: '2024-02-29',
      archived: false,
      name: 'Новое',
      color: 'sky',
      goalType: 'weekly',
      goalTimes: 1,
      gridWeeks: 52,
      gridCell: 'xl',
      category: 'Дом',
    });
    await page.context().close();
  });

  it('is operated by keyboard: arrows choose icons, Tab stays inside, focus returns on close', async () => {
    const page = await openPage(harness);
    const add = page.getByRole('button', { name: /Новая привычка/ }).first();
    await add.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => editor(page).count()).toBe(1);
    const icons = editor(page).getByTestId('icon-grid');
    await icons.getByRole('radio', { name: '💧' }).focus();
    await page.keyboard.press('ArrowRight');
    expect(await icons.getByRole('radio', { name: '🏃' }).getAttribute('aria-checked')).toBe(
      'true',
    );
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      '🏃',
    );
    // Only the chosen icon is a tab stop: Tab leaves the grid at once, for the colours.
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      'Мята',
    );
    // From the last control Tab wraps round to the first (the close button).
    await editor(page).getByLabel('Название').fill('x');
    await saveButton(page).focus();
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      'Закрыть',
    );
    await page.keyboard.press('Escape');
    expect(await editor(page).count()).toBe(0);
    expect(await add.evaluate((element) => element === document.activeElement)).toBe(true);
    expect(await storedHabits(page)).toEqual([]);
    await page.context().close();
  });
});
