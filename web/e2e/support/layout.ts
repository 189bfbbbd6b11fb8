// The layout check run inside a page: from the page's own element rectangles, the texts a player
// must read that lie on each other where the page's stacking does not put one over the other, and
// the texts cut short by their box.
import type { Session } from './webdriver';

export interface LayoutProblems {
  /** Pairs of texts drawn on each other that the page's stacking leaves at one level. */
  overlaps: string[];
  /** Texts wider than their box, or taller than a one-line box; a figure broken across lines. */
  cut: string[];
  /** Texts under a box drawn over them (`covers`), and boxes that meet where they must not (`apart`). */
  covered: string[];
}

export interface LayoutChecks {
  /** Boxes drawn over the page (a menu bar): no text of the page outside them may lie under them. */
  covers?: string[];
  /** Pairs of boxes that must keep apart (an open panel and the blocks over the game). */
  apart?: [string, string][];
  /** Boxes whose every text must be wholly in view, none scrolled away (the launcher's sidebar). */
  whole?: string[];
}

/**
 * A script function telling whether an animation is under way: one the engine runs, or a long
 * transition that moves or fades a box, which the page's frame pump has paused to move by hand
 * (a toast sliding in or out). The endless ones (a spinner, a glow) never come to rest and are
 * left out, and so are the pump's other transitions: a live ring's arc or a vital's bar follows
 * each change of its figure inside a box that stays.
 */
export const UNDER_WAY = `((a) => a.effect?.getComputedTiming().iterations !== Infinity && (a.playState === 'running' ||
  (a.playState === 'paused' && a instanceof CSSTransition && /^(transform|translate|scale|rotate|opacity|top|left|right|bottom|inset|margin.*)$/.test(a.transitionProperty))))`;

/** A script expression: the page has come to rest, no animation of it under way. */
export const AT_REST = `!document.getAnimations().some(${UNDER_WAY})`;

// Which of two boxes lies over the other is the page's own stacking: the chain of ancestors that
// order their content by a z-index (the overlay's layers, each named in `data-layer`, a toast over
// the one behind it, a panel brought to the front). Two texts whose chains part at different
// z-indexes are meant to lie one over the other; two at one level must not meet.
const probe = `
  const styles = new Map();
  const getComputedStyle = (el) => {
    let s = styles.get(el);
    if (!s) styles.set(el, (s = window.getComputedStyle(el)));
    return s;
  };
  const name = (el) => {
    const text = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent.trim()).join(' ').slice(0, 40);
    const layer = el.closest('[data-layer]')?.getAttribute('data-layer');
    return (layer ? layer + ' ' : '') + el.tagName.toLowerCase() + (el.getAttribute('aria-label') ? '[' + el.getAttribute('aria-label') + ']' : '') + ' "' + text + '"';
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
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const c = e.getBoundingClientRect();
      box = { l: Math.max(box.l, c.left), t: Math.max(box.t, c.top), r: Math.min(box.r, c.right), b: Math.min(box.b, c.bottom) };
    }
    return box.r - box.l > 1 && box.b - box.t > 1 ? box : null;
  };
  // The ancestors, outermost first, that order what they hold against their neighbours by a z-index.
  const stacking = (el) => {
    const chain = [];
    for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.zIndex === 'auto') continue;
      const parent = e.parentElement ? getComputedStyle(e.parentElement).display : '';
      if (s.position !== 'static' || /flex|grid/.test(parent)) chain.unshift({ e, z: Number(s.zIndex) });
    }
    return chain;
  };
  const layered = (a, b) => {
    for (let i = 0; ; i++) {
      const x = a[i], y = b[i];
      if (!x && !y) return false;
      if (x && y && x.e === y.e) continue;
      return (x ? x.z : 0) !== (y ? y.z : 0);
    }
  };
  // A box on its way somewhere (a big start number flying in, a toast sliding down) is read once it
  // has come to rest, not mid-way.
  const moving = document.getAnimations()
    .filter(${UNDER_WAY})
    .map((a) => a.effect?.target)
    .filter(Boolean);
  const texts = [];
  for (const el of document.body.querySelectorAll('*')) {
    if (el.closest('svg, script, style, [role="tooltip"]')) continue;
    if (moving.some((m) => m.contains(el))) continue;
    const nodes = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    if (nodes.length === 0 || !shown(el)) continue;
    const range = document.createRange();
    range.setStartBefore(nodes[0]);
    range.setEndAfter(nodes[nodes.length - 1]);
    // Its line boxes, not the font's full height: a big figure set solid would else reach into
    // the lines above and below that its glyphs stay clear of.
    const r = range.getBoundingClientRect(), own = el.getBoundingClientRect();
    const box = clipped(el, { left: r.left, right: r.right, top: Math.max(r.top, own.top), bottom: Math.min(r.bottom, own.bottom) });
    const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top / 4)));
    if (box) texts.push({ el, box, chain: stacking(el), oneLine: lines.size <= 1 });
  }
  const meet = (a, b, slack) => Math.min(a.r, b.r) - Math.max(a.l, b.l) > slack && Math.min(a.b, b.b) - Math.max(a.t, b.t) > slack;
  const overlaps = [];
  for (let i = 0; i < texts.length; i++) {
    for (let j = i + 1; j < texts.length; j++) {
      const a = texts[i], b = texts[j];
      if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
      if (meet(a.box, b.box, 2) && !layered(a.chain, b.chain)) overlaps.push(name(a.el) + ' × ' + name(b.el));
    }
  }
  const cut = [];
  // A figure with its unit ("185 m", "1.234", "62%") is read whole: one broken across lines is cut.
  const figure = /^[−+-]?[0-9][0-9.,]*\\s?[^\\s0-9]{0,3}$/;
  for (const { el, oneLine } of texts) {
    if (!oneLine && figure.test(el.textContent.trim())) cut.push(name(el) + ' broken across lines');
    if (getComputedStyle(el).display === 'inline') continue;
    if (el.scrollWidth > el.clientWidth + 1) cut.push(name(el) + ' ' + el.scrollWidth + '>' + el.clientWidth + ' wide');
    else if (oneLine && el.scrollHeight > el.clientHeight + 1) cut.push(name(el) + ' ' + el.scrollHeight + '>' + el.clientHeight + ' high');
  }
  const [covers, apart, whole] = arguments;
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    return { l: r.left, t: r.top, r: r.right, b: r.bottom };
  };
  const shownAll = (selector) => [...document.querySelectorAll(selector)].filter((el) => shown(el) && !moving.some((m) => m.contains(el) || el.contains(m)));
  const covered = [];
  for (const selector of covers) {
    for (const cover of shownAll(selector)) {
      const box = rect(cover);
      for (const { el, box: t } of texts) {
        if (!cover.contains(el) && meet(box, t, 1)) covered.push(name(el) + ' under ' + selector);
      }
    }
  }
  for (const [a, b] of apart) {
    for (const x of shownAll(a)) {
      for (const y of shownAll(b)) {
        const p = rect(x), q = rect(y);
        const w = Math.min(p.r, q.r) - Math.max(p.l, q.l), h = Math.min(p.b, q.b) - Math.max(p.t, q.t);
        if (w > 0 && h > 0 && !x.contains(y) && !y.contains(x)) covered.push(a + ' meets ' + b + ' (' + Math.round(w) + ' x ' + Math.round(h) + ' px)');
      }
    }
  }
  for (const selector of whole) {
    for (const part of document.querySelectorAll(selector)) {
      if (!shown(part)) continue;
      for (const el of part.querySelectorAll('*')) {
        const nodes = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim() !== '');
        if (nodes.length === 0 || !shown(el)) continue;
        const range = document.createRange();
        range.setStartBefore(nodes[0]);
        range.setEndAfter(nodes[nodes.length - 1]);
        const r = range.getBoundingClientRect();
        const box = clipped(el, r);
        if (!box) covered.push(name(el) + ' out of view in ' + selector);
        else if (box.r - box.l < r.width - 1 || box.b - box.t < r.height - 1) covered.push(name(el) + ' partly out of view in ' + selector);
      }
    }
  }
  return { overlaps, cut, covered };
`;

export function layoutProblems(session: Session, { covers = [], apart = [], whole = [] }: LayoutChecks = {}): Promise<LayoutProblems> {
  return session.execute<LayoutProblems>(probe, covers, apart, whole);
}
