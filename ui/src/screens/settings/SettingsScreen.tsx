// The settings dialog: every control writes through the store at once, so a change is already
// in force (theme, language, grids) while the dialog is still open. It also holds the
// whole-document actions: export (also as a spreadsheet), import, skip marks over a vacation, the
// archive, the backups and the onboarding replay.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { exportFileName } from '@kernel/clock';
import { textsFor, type TranslationTable } from '@kernel/i18n';
import { legalPageAddress } from '@kernel/legalPages';
import { useServices } from '@kernel/services';
import type { Settings } from '@kernel/types';
import { DialogFrame } from '@pieces/DialogFrame';
import { Segment, type SegmentOption } from '@pieces/Segment';
import {
  pageNotifications,
  requestNotificationPermission,
  sendTestNotification,
} from '@reminders/notifications';
import { BackupList } from '@pieces/BackupList';
import { exportText } from './exportFile';
import { readImportFile } from './importFile';
import { OtherAppImport } from './OtherAppImport';
import { SpreadsheetExport } from './SpreadsheetExport';
import { VacationForm } from '@pieces/VacationForm';

/** The settings screen, opened with `navigation.open({ screen: 'settings' })`. */
export function SettingsScreen() {
  const { store, navigation } = useServices();
  const t = textsFor(store.getSettings().lang);
  return (
    <DialogFrame title={t.settings} onClose={() => navigation.close('settings')}>
      <SettingsBody t={t} />
    </DialogFrame>
  );
}

function Block(props: { title?: string; children: ComponentChildren; testId?: string }) {
  return (
    <section class="settings-block" data-testid={props.testId}>
      {props.title !== undefined && <h3 class="section-title">{props.title}</h3>}
      {props.children}
    </section>
  );
}

function CheckRow(props: {
  label: string;
  checked: boolean;
  onChange(checked: boolean): void;
  testId: string;
}) {
  return (
    <label class="check-row">
      <input
        type="checkbox"
        checked={props.checked}
        data-testid={props.testId}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      <span>{props.label}</span>
    </label>
  );
}

/** The language names read the same in both languages. */
const LANGUAGES: readonly SegmentOption<string>[] = [
  { value: 'ru', label: 'Русский' },
  { value: 'en', label: 'English' },
];

function themeOptions(t: TranslationTable): SegmentOption<string>[] {
  return [
    { value: 'dark', label: t.themeDark },
    { value: 'amoled', label: t.themeAmoled },
    { value: 'light', label: t.themeLight },
    { value: 'system', label: t.themeSystem },
  ];
}

function SettingsBody({ t }: { t: TranslationTable }) {
  const { store, clock, navigation } = useServices();
  const settings = store.getSettings();
  const archived = store.getHabits().filter((habit) => habit.archived);
  const set = (changes: Partial<Settings>) => store.updateSettings(changes);
  const fileInput = useRef<HTMLInputElement>(null);

  const onNotificationsBox = async (checked: boolean) => {
    if (!checked) {
      set({ notificationsEnabled: false });
      return;
    }
    set({ notificationsEnabled: await requestNotificationPermission(pageNotifications()) });
  };

  const onTestNotification = async () => {
    if (!(await sendTestNotification(pageNotifications(), t))) {
      window.alert(t.notifTestFail);
      return;
    }
    if (!store.getSettings().notificationsEnabled) set({ notificationsEnabled: true });
  };

  const onImportFile = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    try {
      if (!file || !window.confirm(t.importConfirm)) return;
      const text = await readImportFile(file);
      if (text === null || !store.importJson(text)) window.alert(t.importError);
    } finally {
      // Choosing the same file again must start a new import.
      input.value = '';
    }
  };

  return (
    <div class="settings" data-testid="settings">
      <Block title={t.theme}>
        <Segment
          label={t.theme}
          testId="settings-theme"
          options={themeOptions(t)}
          value={settings.theme}
          onChange={(theme) => set({ theme })}
        />
      </Block>

      <Block title={t.weekStart}>
        <Segment
          label={t.weekStart}
          testId="settings-week-start"
          options={[
            { value: 'mon', label: t.weekStartMon },
            { value: 'sun', label: t.weekStartSun },
          ]}
          value={settings.weekStartsMonday ? 'mon' : 'sun'}
          onChange={(day) => set({ weekStartsMonday: day === 'mon' })}
        />
      </Block>

      <Block title={t.displayOptions}>
        <CheckRow
          label={t.displayStreaks}
          testId="settings-streaks"
          checked={settings.showStreaks}
          onChange={(showStreaks) => set({ showStreaks })}
        />
        <CheckRow
          label={t.displayCardGrid}
          testId="settings-card-grid"
          checked={settings.showCardGrid}
          onChange={(showCardGrid) => set({ showCardGrid })}
        />
        <CheckRow
          label={t.displayGridLabels}
          testId="settings-grid-labels"
          checked={settings.gridLabels}
          onChange={(gridLabels) => set({ gridLabels })}
        />
      </Block>

      <Block title={t.language}>
        <Segment
          label={t.language}
          testId="settings-language"
          options={LANGUAGES}
          value={settings.lang === 'en' ? 'en' : 'ru'}
          onChange={(lang) => set({ lang })}
        />
      </Block>

      <Block testId="settings-notifications">
        <CheckRow
          label={t.notificationsOn}
          testId="settings-notifications-on"
          checked={settings.notificationsEnabled}
          onChange={(checked) => void onNotificationsBox(checked)}
        />
        <div class="hint">{t.notificationsHint}</div>
        <button
          type="button"
          class="btn-secondary settings-gap"
          data-testid="settings-notif-test"
          onClick={() => void onTestNotification()}
        >
          {t.notifTest}
        </button>
      </Block>

      <Block>
        <CheckRow
          label={t.motivation}
          testId="settings-motivation"
          checked={settings.motivationEnabled}
          onChange={(motivationEnabled) => set({ motivationEnabled })}
        />
      </Block>

      <Block title={`${t.exportData} / ${t.importData}`}>
        <div class="settings-actions">
          <button
            type="button"
            class="btn-secondary"
            data-testid="settings-export"
            onClick={() => void exportText(t, store.exportJson(), exportFileName(clock))}
          >
            ⬇️ {t.exportData}
          </button>
          <button
            type="button"
            class="btn-secondary"
            data-testid="settings-import-button"
            onClick={() => fileInput.current?.click()}
          >
            ⬆️ {t.importData}
          </button>
          <input
            ref={fileInput}
            type="file"
            accept="application/json"
            hidden
            data-testid="settings-import"
            onChange={(event) => void onImportFile(event.currentTarget)}
          />
        </div>
      </Block>

      <Block title={t.importOtherApp} testId="settings-import-other-block">
        <OtherAppImport t={t} />
      </Block>

      <Block title={t.exportSpreadsheet}>
        <SpreadsheetExport t={t} lang={settings.lang} />
      </Block>

      {store.getHabits().some((habit) => !habit.archived) && (
        <Block title={t.vacationTitle} testId="settings-vacation">
          <VacationForm t={t} habits={store.getHabits().filter((habit) => !habit.archived)} />
        </Block>
      )}

      <Block title={t.backups} testId="settings-backups">
        <div class="hint settings-hint-above">{t.backupsHint}</div>
        <BackupList t={t} />
      </Block>

      <Block title={t.archive} testId="settings-archive">
        {archived.length === 0 ? (
          <div class="hint">{t.archiveEmpty}</div>
        ) : (
          <ul class="settings-list">
            {archived.map((habit) => (
              <li class="settings-row" key={habit.id} data-testid="archive-row">
                <span class="settings-row-text">
                  {habit.icon} {habit.name}
                </span>
                <button
                  type="button"
                  class="btn-secondary small"
                  onClick={() => store.updateHabit(habit.id, { archived: false })}
                >
                  {t.unarchiveHabit}
                </button>
              </li>
            ))}
          </ul>
        )}
      </Block>

      <Block title={t.howToUse}>
        <button
          type="button"
          class="btn-secondary"
          data-testid="settings-how-to-use"
          // Replays the onboarding without clearing its stored flag.
          onClick={() => navigation.replace('settings', { screen: 'onboarding' })}
        >
          {t.howToUse}
        </button>
      </Block>

      <Block title={t.about}>
        <div class="hint">{t.aboutText}</div>
        <div class="about-badges">
          <span class="about-badge">{t.privacyNote}</span>
          <span class="about-badge">{t.madeIn}</span>
        </div>
        <div class="legal-links">
          <a
            href={legalPageAddress('terms', settings.lang)}
            target="_blank"
            rel="noopener noreferrer"
          >
            {t.legalOffer}
          </a>
          {' · '}
          <a
            href={legalPageAddress('privacy', settings.lang)}
            target="_blank"
            rel="noopener noreferrer"
          >
            {t.legalPrivacy}
          </a>
        </div>
      </Block>
    </div>
  );
}
