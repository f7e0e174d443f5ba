// A group of buttons of which one is chosen (icons, colours), operated like a radio group: one
// tab stop, arrow keys move the choice. Forty-eight icons would otherwise be forty-eight tab stops.
import type { ComponentChildren, JSX } from 'preact';
import { useRef } from 'preact/hooks';

export interface ChoiceOption<T> {
  value: T;
  /** The accessible name. */
  label: string;
  title?: string;
  content?: ComponentChildren;
  style?: JSX.CSSProperties;
}

const STEP: Readonly<Record<string, number>> = {
  ArrowRight: 1,
  ArrowDown: 1,
  ArrowLeft: -1,
  ArrowUp: -1,
};

export function ChoiceGroup<T extends string>(props: {
  label: string;
  class: string;
  testId?: string;
  options: readonly ChoiceOption<T>[];
  value: T;
  onChange: (value: T) => void;
}) {
  const group = useRef<HTMLDivElement>(null);
  const chosen = props.options.findIndex((option) => option.value === props.value);
  const tabStop = chosen >= 0 ? chosen : 0;

  const onKeyDown = (event: KeyboardEvent): void => {
    const count = props.options.length;
    let next: number;
    if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = count - 1;
    else if (STEP[event.key] !== undefined) next = (tabStop + STEP[event.key]! + count) % count;
    else return;
    event.preventDefault();
    props.onChange(props.options[next]!.value);
    const buttons = group.current?.querySelectorAll<HTMLButtonElement>('[role="radio"]');
    buttons?.[next]?.focus();
  };

  return (
    <div
      ref={group}
      class={props.class}
      role="radiogroup"
      aria-label={props.label}
      data-testid={props.testId}
      onKeyDown={onKeyDown}
    >
      {props.options.map((option, index) => {
        const active = index === chosen;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={active}
            aria-label={option.label}
            title={option.title}
            class={active ? 'active' : undefined}
            style={option.style}
            tabIndex={index === tabStop ? 0 : -1}
            onClick={() => props.onChange(option.value)}
          >
            {option.content}
          </button>
        );
      })}
    </div>
  );
}
