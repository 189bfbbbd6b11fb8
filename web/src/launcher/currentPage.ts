// The launcher's current page, kept in the window's session storage: when the host gives the
// launcher a new web process (after it stayed out of sight) the page loads again in the same
// view, whose session storage it keeps, and opens on the page the player left. A new start of
// the program is a new view: it opens at home.

import { useEffect, useState } from 'react'
import { pageOf, type PageId } from './pages'

export const PAGE_KEY = 'launcher:page'

function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null
  } catch {
    return null
  }
}

/** The page kept by an earlier load of this view; home where none is kept or the id is not a page. */
export function keptPage(storage: Storage | null = sessionStore()): PageId {
  try {
    return pageOf(storage?.getItem(PAGE_KEY) ?? 'home').id
  } catch {
    return 'home'
  }
}

/** The current page and its setter; each page chosen is kept for the next load of this view. */
export function useCurrentPage(): [PageId, (id: PageId) => void] {
  const [pageId, setPageId] = useState<PageId>(() => keptPage())
  useEffect(() => {
    try {
      sessionStore()?.setItem(PAGE_KEY, pageId)
    } catch {
      // A page that cannot be kept opens at home next time, as on a new start.
    }
  }, [pageId])
  return [pageId, setPageId]
}
