// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_MS, ToastHost, showToast } from './toast';

const texts = () => [...document.querySelectorAll('.toast')].map((toast) => toast.textContent);

describe('toasts', () => {
  let host: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    host = document.createElement('div');
    document.body.appendChild(host);
  });
  afterEach(() => {
    act(() => render(null, host));
    host.remove();
    vi.useRealTimers();
  });

  it('drops calls made while no host is mounted', () => {
    showToast('lost');
    act(() => render(<ToastHost />, host));
    expect(texts()).toEqual([]);
  });

  it('stacks toasts newest last, each leaving 2.8 s after its own call', () => {
    act(() => render(<ToastHost />, host));
    act(() => showToast('first'));
    act(() => void vi.advanceTimersByTime(900));
    act(() => showToast('second'));
    expect(texts()).toEqual(['first', 'second']);
    expect(host.querySelector('.toasts')!.getAttribute('aria-live')).toBe('polite');

    act(() => void vi.advanceTimersByTime(TOAST_MS - 900));
    expect(texts()).toEqual(['second']);
    act(() => void vi.advanceTimersByTime(900));
    expect(texts()).toEqual([]);
  });

  it('keeps two identical texts apart', () => {
    act(() => render(<ToastHost />, host));
    act(() => {
      showToast('same');
      showToast('same');
    });
    expect(texts()).toEqual(['same', 'same']);
  });
});
