// A one-line text field whose value never holds half a character: a lone surrogate (half of an
// emoji, left by a paste cut in the middle) is dropped as it is typed or pasted. The engine
// refuses such text, and it is never what a person meant.
import type { JSX, Ref } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function withoutLoneSurrogates(text: string): string {
  return text.replace(LONE_SURROGATE, '');
}

export type TextFieldProps = Omit<JSX.IntrinsicElements['input'], 'onInput' | 'value' | 'ref'> & {
  value: string;
  onValue: (value: string) => void;
  inputRef?: Ref<HTMLInputElement>;
};

export function TextField({
  value,
  onValue,
  inputRef,
  type = 'text',
  autoFocus,
  ...rest
}: TextFieldProps) {
  const own = useRef<HTMLInputElement | null>(null);
  // The autofocus attribute works once per page: a field shown later (the next step of a form)
  // takes the focus here, and so does one whose autoFocus turns on.
  useEffect(() => {
    if (autoFocus) own.current?.focus();
  }, [autoFocus]);
  return (
    <input
      {...rest}
      autoFocus={autoFocus}
      ref={(element) => {
        own.current = element;
        if (typeof inputRef === 'function') inputRef(element);
        else if (inputRef) inputRef.current = element;
      }}
      type={type}
      value={value}
      onInput={(event) => {
        const input = event.currentTarget;
        const clean = withoutLoneSurrogates(input.value);
        // The held value may not change, so no re-render would correct the field: do it here,
        // keeping the caret where the dropped half was.
        if (clean !== input.value) {
          const caret = input.selectionStart;
          const removed = input.value.length - clean.length;
          input.value = clean;
          if (caret !== null) {
            const at = Math.max(0, caret - removed);
            input.setSelectionRange(at, at);
          }
        }
        onValue(clean);
      }}
    />
  );
}
