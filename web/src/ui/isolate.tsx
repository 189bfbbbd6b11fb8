// Text that comes from the web service or from another player (names, clan names and tags,
// messages) is shown isolated: a right-to-left override or an isolate opener inside it stays
// inside it, and cannot turn the text around it. A <bdi> lays out as the inline it wraps.

import type { ComponentProps } from 'react'

/** Shows `children` as one isolated run of text. */
export function Isolate(props: ComponentProps<'bdi'>) {
  return <bdi {...props} />
}
