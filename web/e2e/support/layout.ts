// The layout check run inside a page: from the page's own element rectangles, the texts a player
// must read that lie on each other or under a box drawn over them, and the texts cut short.
import type { Session } from './webdriver';

export interface LayoutProblems {
  /** Pairs of texts drawn on each other, or a text under a box of a higher overlay layer. */
  overlaps: string[];
  /** Texts wider than their box (scrollWidth > clientWidth). */
  cut: string[];
}

// Bottom to top, as the overlay stacks its layers.
const LAYERS = ['blocks', 'battle', 'panels', 'bigMap', 'menuBar', 'notices', 'banner', 'card', 'pill', 'contextMenu', 'toasts'];

const probe = `
  const layers = arguments[0];
  const name = (el) => {
    const text = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent.trim()).join(' ').slice(0, 40);
    return el.tagName.toLowerCase() + (el.getAttribute('aria-label') ? '[' + el.getAttribute('aria-label') + ']' : '') + ' "' + text + '"';
  };
  const shown = (el) => {
    for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.display === 'none' || s.visibility !== 'visible' || Number(s.opacity) < 0.05) return false;
      if (e.getAttribute('aria-hidden') === 'true' || e.getAttribute('data-shown') === 'false') return false;
    }
    return true;
  };
  // The part of a rectangle left inside every clipping ancestor and the window.
  const clipped = (el, r) => {
    let box = { l: Math.max(0, r.left), t: Math.max(0, r.top), r: Math.min(innerWidth, r.right), b: Math.min(innerHeight, r.bottom) };
    for (let e = el.parentElement; e && e !== document.body; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const c = e.getBoundingClientRect();
      box = { l: Math.max(box.l, c.left), t: Math.max(box.t, c.top), r: Math.min(box.r, c.right), b: Math.min(box.b, c.bottom) };
    }
    return box.r - box.l > 1 && box.b - box.t > 1 ? box : null;
  };
  const layerOf = (el) => layers.indexOf(el.closest('[data-layer]')?.getAttribute('data-layer') ?? '');
  const texts = [];
  for (const el of document.body.querySelectorAll('*')) {
    if (el.closest('svg, script, style, [role="tooltip"]')) continue;
    const nodes = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    if (nodes.length === 0 || !shown(el)) continue;
    const range = document.createRange();
    range.setStartBefore(nodes[0]);
    range.setEndAfter(nodes[nodes.length - 1]);
    const box = clipped(el, range.getBoundingClientRect());
    if (box) texts.push({ el, box, layer: layerOf(el) });
  }
  const meet = (a, b, slack) => Math.min(a.r, b.r) - Math.max(a.l, b.l) > slack && Math.min(a.b, b.b) - Math.max(a.t, b.t) > slack;
  const overlaps = [];
  for (let i = 0; i < texts.length; i++) {
    for (let j = i + 1; j < texts.length; j++) {
      const a = texts[i], b = texts[j];
      if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
      if (meet(a.box, b.box, 2)) overlaps.push(name(a.el) + ' × ' + name(b.el));
    }
  }
  // Boxes that hide what lies under them.
  const covers = [...document.querySelectorAll('[data-layer] section[data-menu-panel], nav[aria-label="Menu overlay"], [role="dialog"], [data-sonner-toast], [data-layer="banner"]')]
    .filter(shown)
    .map((el) => ({ el, r: el.getBoundingClientRect(), layer: layerOf(el) }));
  for (const t of texts) {
    for (const c of covers) {
      if (c.el.contains(t.el) || c.layer <= t.layer) continue;
      const r = { l: c.r.left, t: c.r.top, r: c.r.right, b: c.r.bottom };
      if (meet(t.box, r, 2)) overlaps.push(name(t.el) + ' under ' + name(c.el));
    }
  }
  const cut = texts
    .filter(({ el }) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).display !== 'inline')
    .map(({ el }) => name(el) + ' ' + el.scrollWidth + '>' + el.clientWidth);
  return { overlaps, cut };
`;

export function layoutProblems(session: Session): Promise<LayoutProblems> {
  return session.execute<LayoutProblems>(probe, LAYERS);
}
