// The pages in the real program's engine (WebKitGTK), where the styles must hold as they
// do in Chromium: the launcher frame, scrollbars, height animation to the content's size,
// and backdrop blur.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './support/webdriver';

describe('the pages in WebKitGTK', () => {
  let driver: Driver;
  let session: Session;

  beforeAll(async () => {
    driver = await Driver.start();
    session = await driver.newSession();
    // The launcher's heading shows once the sign-in state is known.
    await session.waitFor(`document.readyState === 'complete' && document.querySelector('#root h1')`);
    await session.evaluate(`document.fonts.ready`);
  });

  afterAll(async () => {
    await session?.close().catch(() => {});
    await driver?.stop();
  });

  afterEach(async () => {
    await session.execute(`document.querySelectorAll('[data-e2e]').forEach((e) => e.remove())`);
  });

  it('renders the launcher frame in the theme', async () => {
    const frame = await session.execute<Record<string, unknown>>(`
      const h1 = document.querySelector('#root h1');
      const body = getComputedStyle(document.body);
      return {
        title: h1 && h1.textContent,
        titleFont: h1 && getComputedStyle(h1).fontFamily,
        display: document.fonts.check(getComputedStyle(h1).fontWeight + ' ' + getComputedStyle(h1).fontSize + ' "Bricolage Grotesque"'),
        background: body.backgroundColor,
        colour: body.color,
        overflow: body.overflow,
        select: body.webkitUserSelect || body.userSelect,
        overlay: document.documentElement.classList.contains('overlay'),
      };`);
    expect(frame).toEqual({
      title: 'Orvane',
      titleFont: expect.stringMatching(/^"?Bricolage Grotesque"?,/),
      display: true,
      background: 'rgb(15, 29, 24)',
      colour: 'rgb(239, 230, 198)',
      overflow: 'hidden',
      select: 'none',
      overlay: false,
    });
  });

  it('draws 10 px scrollbars, and none under "no-scrollbar"', async () => {
    const widths = await session.execute<number[]>(`
      return ['', 'no-scrollbar'].map((cls) => {
        const el = document.createElement('div');
        el.dataset.e2e = '';
        el.className = cls;
        el.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px;overflow:auto';
        el.innerHTML = '<div style="height:400px"></div>';
        document.body.append(el);
        return el.offsetWidth - el.clientWidth;
      });`);
    expect(widths).toEqual([10, 0]);
  });

  // The collapsible panel animates its grid row from 0fr to 1fr (the classes of the
  // kit's Collapse), which is how it reaches the height of its content.
  it('animates a panel from no height to the height of its content', async () => {
    const heights = await session.evaluate<{ mid: number; end: number } | null>(`(async () => {
      const outer = document.createElement('div');
      outer.dataset.e2e = '';
      outer.className = 'grid origin-top transition-[grid-template-rows,opacity,filter,scale] duration-300 ease-out grid-rows-[0fr]';
      outer.innerHTML = '<div class="min-h-0 overflow-hidden"><div style="height:120px"></div></div>';
      document.body.prepend(outer);
      const closed = outer.offsetHeight;
      if (closed !== 0) return { mid: -1, end: closed };
      outer.classList.replace('grid-rows-[0fr]', 'grid-rows-[1fr]');
      outer.offsetHeight;
      const rows = outer.getAnimations().find((a) => a.transitionProperty === 'grid-template-rows');
      if (!rows) return null;
      rows.pause();
      rows.currentTime = 100;
      const mid = outer.offsetHeight;
      rows.finish();
      return { mid, end: outer.offsetHeight };
    })()`);
    expect(heights).toMatchObject({ ok: true });
    const { value } = heights as { value: { mid: number; end: number } | null };
    expect(value).not.toBeNull();
    expect(value!.mid).toBeGreaterThan(10);
    expect(value!.mid).toBeLessThan(110);
    expect(value!.end).toBe(120);
  });

  it('blurs nothing behind a toast, so a toast never has the window composited', async () => {
    const filter = await session.execute<string>(`
      const toaster = document.createElement('section');
      toaster.dataset.e2e = '';
      toaster.setAttribute('data-sonner-toaster', '');
      toaster.style.cssText = 'position:fixed;left:0;top:0;margin:0;padding:0;list-style:none';
      toaster.innerHTML = '<li data-sonner-toast data-styled="true" style="position:fixed;left:60px;top:40px;width:180px;height:80px"></li>';
      // Inside the page's own toaster, as a mounted toast would be.
      document.querySelector('section[aria-label^="Notifications"]').append(toaster);
      const cs = getComputedStyle(toaster.firstChild);
      return cs.backdropFilter || cs.webkitBackdropFilter || 'none';`);
    // A blur behind would need the window composited, and the software GL that loads with it stays
    // for the life of the web process. Toasts stand on an opaque panel instead.
    expect(filter).toBe('none');
  });
});
