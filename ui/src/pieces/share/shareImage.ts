// The share picture: a fixed dark card of 963 × 506 pixels with the habit's icon, name,
// description, current streak and its last 26 weeks. It follows neither the theme nor the
// language; only the week start changes the grid's rows. Drawing is separate from encoding and
// hand-over so it runs on any 2D context.
import { DayState, type GridCells } from '@kernel/engineTypes';

export const SHARE = {
  weeks: 26,
  cell: 26,
  gap: 7,
  margin: 56,
  gridTop: 150,
  width: 963,
  height: 506,
  cornerRadius: 36,
  cellRadius: 7,
} as const;

const PITCH = SHARE.cell + SHARE.gap;

export const SHARE_COLORS = {
  background: '#14181f',
  name: '#edf1f5',
  description: '#9aa6b2',
  brand: '#717d8a',
  skip: '#3a4250',
  empty: '#232a35',
  /** A day the habit is not due on: drawn fainter than an empty one. */
  rest: '#1b2029',
} as const;

/** Alpha digits appended to the habit colour. */
const TILE_ALPHA = '26';
const PARTIAL_ALPHA = '66';

const FONT_LIST = 'system-ui, -apple-system, "Segoe UI", sans-serif';
const font = (size: number, weight: number | 'normal'): string =>
  `${weight} ${size}px ${FONT_LIST}`;

/** The brand line at the bottom; fixed like the rest of the picture. */
export const SHARE_BRAND = 'Ворента';

export interface ShareImageModel {
  icon: string;
  name: string;
  description: string;
  /** Six-digit habit colour (already resolved from the palette, teal when unknown). */
  color: string;
  currentStreak: number;
  /** The engine's 26-week share grid. */
  cells: Pick<GridCells, 'weeks' | 'states'>;
}

/** The part of a 2D context the picture uses. */
export type ShareCanvas = Pick<
  CanvasRenderingContext2D,
  | 'beginPath'
  | 'moveTo'
  | 'arcTo'
  | 'closePath'
  | 'fill'
  | 'fillText'
  | 'measureText'
  | 'clearRect'
  | 'fillStyle'
  | 'font'
  | 'textBaseline'
  | 'textAlign'
>;

/** A closed rounded rectangle from (x + r, y) through the corners top right, bottom right,
 * bottom left and top left, filled. */
export function roundRectPath(
  ctx: ShareCanvas,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
  ctx.fill();
}

function cellFill(state: number, color: string): string | null {
  switch (state) {
    case DayState.done:
      return color;
    case DayState.partial:
      return color + PARTIAL_ALPHA;
    case DayState.skip:
      return SHARE_COLORS.skip;
    case DayState.future:
      return null;
    case DayState.rest:
      return SHARE_COLORS.rest;
    default:
      return SHARE_COLORS.empty;
  }
}

function text(ctx: ShareCanvas, value: string, x: number, y: number, style: string, fill: string) {
  ctx.font = style;
  ctx.fillStyle = fill;
  ctx.fillText(value, x, y);
}

export function drawShareImage(ctx: ShareCanvas, model: ShareImageModel): void {
  const { margin, gridTop, width, height } = SHARE;
  ctx.clearRect(0, 0, width, height);
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';

  ctx.fillStyle = SHARE_COLORS.background;
  roundRectPath(ctx, 0, 0, width, height, SHARE.cornerRadius);

  ctx.fillStyle = model.color + TILE_ALPHA;
  roundRectPath(ctx, 56, 48, 84, 84, 22);
  // An emoji paints in its own colours; any other character in the name's colour.
  text(ctx, model.icon, 74, 92, '48px serif', SHARE_COLORS.name);

  text(ctx, model.name, 164, 74, font(44, 600), SHARE_COLORS.name);
  if (model.description) {
    text(ctx, model.description, 164, 114, font(26, 'normal'), SHARE_COLORS.description);
  }

  const streak = String(model.currentStreak);
  ctx.font = font(52, 700);
  ctx.fillStyle = model.color;
  ctx.fillText(streak, 907 - ctx.measureText(streak).width, 82);

  const count = Math.min(model.cells.weeks, SHARE.weeks) * 7;
  for (let i = 0; i < count; i += 1) {
    const fill = cellFill(model.cells.states[i] ?? DayState.empty, model.color);
    if (fill === null) continue;
    const column = Math.floor(i / 7);
    const row = i % 7;
    ctx.fillStyle = fill;
    roundRectPath(
      ctx,
      margin + PITCH * column,
      gridTop + PITCH * row,
      SHARE.cell,
      SHARE.cell,
      SHARE.cellRadius,
    );
  }

  text(ctx, SHARE_BRAND, margin, height - 44, font(26, 'normal'), SHARE_COLORS.brand);
}
