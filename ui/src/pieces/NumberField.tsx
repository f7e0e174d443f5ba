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

/** What a refusing field holds: the number typed, or NaN for an empty field or no number. */
export function readRefusingField(raw: string): number {
  return raw.trim() === '' ? Number.NaN : Number(raw);
}

/**
 * A number field that reads what was typed; a field emptied, reading 0 or no number shows and
 * holds `floor` at once. Its arrows keep to min and max; typed values above max stay as typed.
 *
 * With `refusal` set the field instead keeps what was typed, and while that is below `floor`
 * (or no number) it is marked invalid and described by the refusal text, which the caller
 * shows: the form refuses the value rather than changing it unseen.
 */
export function NumberField(props: {
  value: number;
  min: number;
  max: number;
  floor: number;
  label: string;
  testId: string;
  refusal?: { id: string };
  onChange: (value: number) => void;
}) {
  const { refusal } = props;
  const invalid = refusal !== undefined && !(props.value >= props.floor);
  return (
    <input
      type="number"
      class={invalid ? 'number-input invalid' : 'number-input'}
      inputMode="numeric"
      min={props.min}
      max={props.max}
      step={1}
      value={Number.isNaN(props.value) ? '' : String(props.value)}
      aria-label={props.label}
      aria-invalid={invalid ? 'true' : undefined}
      aria-describedby={invalid ? refusal.id : undefined}
      data-testid={props.testId}
      onInput={(event) => {
        const input = event.currentTarget;
        if (refusal) {
          props.onChange(readRefusingField(input.value));
          return;
        }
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
