// A whole-number field that holds what was typed, with a lower floor it never shows below.

/**
 * The number a number field holds after the user typed `raw`: the number it reads, or `floor`
 * when it was emptied, reads 0 or reads no number. Upper bounds are left to the field's arrows.
 */
export function readNumberField(raw: string, floor: number): number {
  if (raw.trim() === '') return floor;
  const value = Number(raw);
  return Number.isFinite(value) && value !== 0 ? value : floor;
}

/**
 * A number field that reads what was typed; a field emptied, reading 0 or no number shows and
 * holds `floor` at once. Its arrows keep to min and max; typed values above max stay as typed.
 */
export function NumberField(props: {
  value: number;
  min: number;
  max: number;
  floor: number;
  label: string;
  testId: string;
  onChange: (value: number) => void;
}) {
  return (
    <input
      type="number"
      class="number-input"
      inputMode="numeric"
      min={props.min}
      max={props.max}
      step={1}
      value={String(props.value)}
      aria-label={props.label}
      data-testid={props.testId}
      onInput={(event) => {
        const input = event.currentTarget;
        const value = readNumberField(input.value, props.floor);
        // The held value may not change (it already was the floor), so no re-render would
        // put it back into the field: write it here.
        if (String(value) !== input.value && Number(input.value) !== value) {
          input.value = String(value);
        }
        props.onChange(value);
      }}
    />
  );
}
