// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTION_TOAST_MS, TOAST_MS, ToastHost, showToast } from './toast';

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

  it('keeps a toast with an action longer, and while the pointer is on it', () => {
    act(() => render(<ToastHost />, host));
    const run = vi.fn();
    act(() => showToast('Удалена', { label: 'Отменить', run }));
    act(() => void vi.advanceTimersByTime(TOAST_MS));
    expect(texts()).toEqual(['УдаленаОтменить']);
    const toast = host.querySelector('.toast')!;
    act(() => void toast.dispatchEvent(new MouseEvent('mouseenter')));
    act(() => void vi.advanceTimersByTime(ACTION_TOAST_MS * 2));
    expect(texts()).toHaveLength(1);
    act(() => void toast.dispatchEvent(new MouseEvent('mouseleave')));
    act(() => void vi.advanceTimersByTime(ACTION_TOAST_MS));
    expect(texts()).toEqual([]);
    expect(run).not.toHaveBeenCalled();
  });

  it('runs its action once and goes at once', () => {
    act(() => render(<ToastHost />, host));
    const run = vi.fn();
    act(() => showToast('В архиве', { label: 'Отменить', run }));
    act(() => host.querySelector<HTMLButtonElement>('.toast-action')!.click());
    expect(run).toHaveBeenCalledTimes(1);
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
