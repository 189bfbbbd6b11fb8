// A page of plain elements whose boxes are measured the way the overlay measures its own: by one
// measurer that follows the page's changes and walks again only what may have changed, and afresh,
// for comparing the two. It counts the elements each measure looked at.
import { BoxMeasure, paintedBoxes, type PageBox } from '../../overlay/pageBoxes'

const fixture = document.getElementById('fixture')!
const measurer = new BoxMeasure()
const observer = new MutationObserver((records) => measurer.note(records))
observer.observe(fixture, { subtree: true, childList: true, attributes: true, characterData: true })

let looked = 0
const styleOf = window.getComputedStyle.bind(window)
window.getComputedStyle = (el: Element, pseudo?: string | null) => {
  looked++
  return styleOf(el, pseudo)
}

export interface Measured {
  /** What the following measurer found. */
  kept: PageBox[]
  /** What a walk of the whole page finds. */
  fresh: PageBox[]
  /** How many elements the following measurer looked at, and the walk of the whole page. */
  looked: number
  lookedFresh: number
}

function measure(): Measured {
  measurer.note(observer.takeRecords())
  looked = 0
  const kept = measurer.boxes(fixture, innerWidth, innerHeight, document.getAnimations())
  const seen = looked
  looked = 0
  const fresh = paintedBoxes(fixture, innerWidth, innerHeight)
  return { kept, fresh, looked: seen, lookedFresh: looked }
}

Object.assign(window, { boxes: { measure, fixture }, kitReady: true })
