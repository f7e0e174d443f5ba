// The main screen's header: brand and date line, then the whale chip and the screen buttons.
import { useRef } from 'preact/hooks';
import type { WhaleLevelInfo } from '@kernel/engineTypes';
import type { TranslationTable } from '@kernel/i18n';
import { WhaleMark } from '@pieces/WhaleMark';
import { formatDate } from './dateLine';
import { useFloatingRoom } from './floatingRoom';
import { BarChartGlyph, GearGlyph, PersonGlyph } from './glyphs';

export interface HeaderProps {
  t: TranslationTable;
  lang: string;
  now: Date;
  doneToday: number;
  activeCount: number;
  whale: WhaleLevelInfo;
  signedIn: boolean;
  onOverview(): void;
  onAccount(): void;
  onSettings(): void;
  onAdd(): void;
}

export function Header(props: HeaderProps) {
  const { t, whale } = props;
  const levelNumber = whale.level + 1;
  const whaleName = `${t.whaleLevel} ${levelNumber}: ${whale.name}`;
  const addButton = useRef<HTMLButtonElement>(null);
  useFloatingRoom(addButton);
  return (
    <header class="header">
      <div class="brand">
        <img class="brand-icon" src="/icons/icon.svg" alt="" width={38} height={38} />
        <div class="brand-text">
          <h1 class="brand-title">{t.appName}</h1>
          <div class="date-line">
            {formatDate(props.now, props.lang)}
            {props.activeCount > 0 && (
              <span class="tabular">
                {' · '}
                <span data-testid="done-today">{props.doneToday}</span>
                {' / '}
                {props.activeCount}
              </span>
            )}
          </div>
          {/* Read by the desktop tests: the number of active habits, always present. */}
          <span class="visually-hidden" data-testid="habit-count">
            {props.activeCount}
          </span>
        </div>
      </div>
      <nav class="actions">
        <button
          type="button"
          class="whale-chip"
          title={whaleName}
          aria-label={whaleName}
          onClick={props.onOverview}
        >
          <WhaleMark size={22} />
          <span data-testid="whale-level">{levelNumber}</span>
        </button>
        <button
          type="button"
          class="icon-btn"
          title={t.overview}
          aria-label={t.overview}
          onClick={props.onOverview}
        >
          <BarChartGlyph />
        </button>
        <button
          type="button"
          class={props.signedIn ? 'icon-btn signed-in' : 'icon-btn'}
          title={t.account}
          aria-label={t.account}
          onClick={props.onAccount}
        >
          <PersonGlyph />
        </button>
        <button
          type="button"
          class="icon-btn"
          title={t.settings}
          aria-label={t.settings}
          onClick={props.onSettings}
        >
          <GearGlyph />
        </button>
        <button type="button" class="btn-primary add-btn" ref={addButton} onClick={props.onAdd}>
          ＋ {t.addHabit}
        </button>
      </nav>
    </header>
  );
}
