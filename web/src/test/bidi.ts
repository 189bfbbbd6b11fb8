// Names that hold a right-to-left override (U+202E) or an isolate opener (U+2066) never closed,
// and the check that each text holding one sits inside an isolating element.

export const RLO = '\u202E'
export const LRI = '\u2066'

/** The texts holding an override or an isolate opener that no isolating element holds, with where they stand. */
export function bareDirectionTexts(root: Node = document.body): string[] {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT)
  const bare: string[] = []
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent ?? ''
    if (!text.includes(RLO) && !text.includes(LRI)) continue
    const parent = node.parentElement
    if (!parent?.closest('bdi, [style*="unicode-bidi: isolate"], [style*="unicode-bidi:isolate"]')) {
      bare.push(`${parent?.tagName.toLowerCase()}.${parent?.className}: ${JSON.stringify(text)}`)
    }
  }
  return bare
}
