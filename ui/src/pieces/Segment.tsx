// A row of buttons of which one (or, for a stored value no button has, none) is active.

export interface SegmentOption<T> {
  value: T;
  label: string;
}

export function Segment<T extends string | number>(props: {
  label: string;
  options: readonly SegmentOption<T>[];
  value: T;
  onChange: (value: T) => void;
  testId?: string;
  /** The small form, for a choice beside a section heading. */
  small?: boolean;
}) {
  return (
    <div
      class={props.small ? 'segment small' : 'segment'}
      role="group"
      aria-label={props.label}
      data-testid={props.testId}
    >
      {props.options.map((option) => {
        const active = option.value === props.value;
        return (
          <button
            key={String(option.value)}
            type="button"
            class={active ? 'active' : undefined}
            aria-pressed={active}
            onClick={() => props.onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
