// The onboarding's five pictures, drawn with plain shapes and emoji. Their few words are Russian
// in both languages. They are decoration beside each step's title and text, so assistive
// technology skips them.
import { habitColor } from '@kernel/palette';
import { WhaleMark } from '@pieces/WhaleMark';

function WhalePicture() {
  return (
    <div class="onb-whale">
      <WhaleMark size={130} bob />
      <div class="onb-waves">
        <span class="anim-wave" />
        <span class="anim-wave" />
        <span class="anim-wave" />
      </div>
    </div>
  );
}

const FORM_COLORS = ['sky', 'green', 'pink', 'orange'].map((key) => habitColor(key));

function CreatingPicture() {
  return (
    <div class="onb-creating">
      <span class="onb-mock-button anim-pulse">＋ Новая привычка</span>
      <div class="onb-mock-form">
        <span class="onb-mock-icon">💧</span>
        <span class="onb-mock-name" />
        <span class="onb-mock-colors">
          {FORM_COLORS.map((color, i) => (
            <span
              key={color}
              class={i === 0 ? 'chosen' : undefined}
              style={{ background: color }}
            />
          ))}
        </span>
      </div>
    </div>
  );
}

const MOCK_CELLS = 28;

function CheckingPicture() {
  return (
    <div class="onb-checking">
      <div class="onb-mock-card">
        <span class="onb-mock-icon">💧</span>
        <span class="onb-mock-title">Пить воду</span>
        <span class="onb-mock-check anim-tap">✓</span>
      </div>
      <div class="onb-mock-grid">
        {Array.from({ length: MOCK_CELLS }, (_, i) => (
          <span key={i} class="anim-cell-fill" style={{ animationDelay: `${0.8 + 0.06 * i}s` }} />
        ))}
      </div>
    </div>
  );
}

const BAR_HEIGHTS = [35, 55, 45, 70, 60, 85, 95];

function ProgressPicture() {
  return (
    <div class="onb-progress">
      <div class="onb-streak">36 дн. подряд</div>
      <div class="onb-bars">
        {BAR_HEIGHTS.map((height, i) => (
          <span
            key={i}
            class="anim-grow"
            style={{ height: `${height}%`, animationDelay: `${0.12 * i}s` }}
          />
        ))}
      </div>
    </div>
  );
}

function SyncPicture() {
  return (
    <div class="onb-sync">
      <span class="onb-device">💻</span>
      <span class="onb-arrows anim-pulse-text">⇄</span>
      <span class="onb-device onb-device-late">📱</span>
    </div>
  );
}

/** In step order: whale, creating, checking off, progress, sync. */
export const STEP_PICTURES = [
  WhalePicture,
  CreatingPicture,
  CheckingPicture,
  ProgressPicture,
  SyncPicture,
] as const;
