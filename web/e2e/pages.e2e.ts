// The pages in the real program's engine (WebKitGTK), where the styles must hold as they
// do in Chromium: the launcher frame, scrollbars, height animation to the content's size,
// and backdrop blur.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { decodePng } from './support/png';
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

  it('blurs what lies behind a toast', async () => {
    const style = await session.execute<string>(`
      const stripes = document.createElement('div');
      stripes.dataset.e2e = '';
      stripes.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:160px;z-index:9000;' +
        'background:repeating-linear-gradient(90deg,#000 0 4px,#fff 4px 8px)';
      const toaster = document.createElement('section');
      toaster.dataset.e2e = '';
      toaster.setAttribute('data-sonner-toaster', '');
      toaster.style.cssText = 'position:fixed;left:0;top:0;margin:0;padding:0;list-style:none';
      // Shown as a mounted toast would be; the toaster's own entry animation is not under test.
      toaster.innerHTML = '<li data-sonner-toast data-styled="true" style="position:fixed;left:60px;top:40px;width:180px;height:80px;box-sizing:border-box;box-shadow:none;opacity:1;transform:none"></li>';
      document.body.append(stripes);
      // Inside the page's own toaster, which has the window composited while a toast stands:
      // without compositing there is no blur.
      document.querySelector('section[aria-label^="Notifications"]').append(toaster);
      const toast = toaster.firstChild;
      const cs = getComputedStyle(toast);
      return cs.backdropFilter || cs.webkitBackdropFilter;`);
    expect(style).toBe('blur(20px) saturate(1.2)');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const shot = decodePng(await session.screenshot());
    const spread = (x0: number, y: number) => {
      const values = [];
      for (let x = x0; x < x0 + 16; x++) values.push(shot.rgb(x, y)[0]);
      return Math.max(...values) - Math.min(...values);
    };
    expect(spread(20, 20)).toBeGreaterThan(200); // outside the toast: sharp stripes
    expect(spread(140, 80)).toBeLessThan(60); // behind the toast: blurred to grey
  });
});
