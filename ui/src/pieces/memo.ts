// Memoised function components without preact/compat: compat rewrites the props of every
// element on the page as it is created, which a year of grid cells per card pays for.
import { Component, createElement, type FunctionComponent } from 'preact';

function shallowEqual<P extends object>(a: P, b: P): boolean {
  const keysA = Object.keys(a) as (keyof P)[];
  return keysA.length === Object.keys(b).length && keysA.every((key) => a[key] === b[key]);
}

/** `view` re-renders only when `same` (by default a shallow compare) says its props changed. */
export function memo<P extends object>(
  view: FunctionComponent<P>,
  same: (previous: P, next: P) => boolean = shallowEqual,
): FunctionComponent<P> {
  class Memo extends Component<P> {
    override shouldComponentUpdate(next: P): boolean {
      return !same(this.props as P, next);
    }

    override render() {
      return createElement(view, this.props as P);
    }
  }
  return Memo as unknown as FunctionComponent<P>;
}
