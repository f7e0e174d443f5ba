// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLOSE_LABEL, DialogFrame } from './DialogFrame';

describe('dialog frame', () => {
  let host: HTMLElement;
  beforeEach(() => {
    host = document.createElement('div');
    document.body.appendChild(host);
  });
  afterEach(() => {
    act(() => render(null, host));
    host.remove();
  });

  const show = (frames: Array<{ title: string; onClose: () => void; keep?: boolean }>) =>
    act(() =>
      render(
        <>
          {frames.map((frame) => (
            <DialogFrame
              key={frame.title}
              title={frame.title}
              onClose={frame.onClose}
              keepOnBackdrop={frame.keep}
            >
              <input />
            </DialogFrame>
          ))}
        </>,
        host,
      ),
    );

  it('is a modal dialog named by its title, with a close button', () => {
    const onClose = vi.fn();
    show([{ title: 'Настройки', onClose }]);
    const dialog = host.querySelector('[role=dialog]')!;
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const title = document.getElementById(dialog.getAttribute('aria-labelledby')!);
    expect(title?.textContent).toBe('Настройки');
    const close = host.querySelector<HTMLButtonElement>(`button[aria-label="${CLOSE_LABEL}"]`)!;
    close.click();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes every open frame on Escape', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    show([
      { title: 'detail', onClose: outer },
      { title: 'day', onClose: inner },
    ]);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(outer).toHaveBeenCalledTimes(1);
    expect(inner).toHaveBeenCalledTimes(1);
  });

  it('keeps the page locked until the last frame closes', () => {
    const noop = () => {};
    show([
      { title: 'detail', onClose: noop },
      { title: 'day', onClose: noop },
    ]);
    expect(document.documentElement.classList.contains('scroll-locked')).toBe(true);
    show([{ title: 'detail', onClose: noop }]);
    expect(document.documentElement.classList.contains('scroll-locked')).toBe(true);
    show([]);
    expect(document.documentElement.classList.contains('scroll-locked')).toBe(false);
  });

  it('closes on a backdrop click only when the press began on the backdrop', () => {
    const onClose = vi.fn();
    show([{ title: 'x', onClose }]);
    const backdrop = host.querySelector('.dialog-backdrop')!;
    const panel = host.querySelector('.dialog')!;
    const press = (down: Element, up: Element) => {
      down.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      up.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    };
    press(panel, backdrop); // a drag out of the panel
    expect(onClose).not.toHaveBeenCalled();
    press(backdrop, panel); // a click inside the panel
    expect(onClose).not.toHaveBeenCalled();
    press(backdrop, backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('held open, stays through backdrop clicks and still closes by its button and Escape', () => {
    const onClose = vi.fn();
    show([{ title: 'form', onClose, keep: true }]);
    const backdrop = host.querySelector('.dialog-backdrop')!;
    backdrop.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    backdrop.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(onClose).not.toHaveBeenCalled();
    expect(host.querySelector('.dialog')!.classList.contains('anim-nudge')).toBe(true);
    host.querySelector<HTMLButtonElement>(`button[aria-label="${CLOSE_LABEL}"]`)!.click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
