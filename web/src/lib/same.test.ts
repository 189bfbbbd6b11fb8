import { renderHook } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { sameContent, useSameContent } from './same'

describe('sameContent', () => {
  it.each([
    ['equal numbers', 1, 1, true],
    ['NaN and NaN', NaN, NaN, true],
    ['a number and its text', 1, '1', false],
    ['null and an empty record', null, {}, false],
    ['a list and a record with the same keys', [1], { 0: 1 }, false],
    ['lists rebuilt with the same entries', [{ x: 1, y: [2, 3] }], [{ x: 1, y: [2, 3] }], true],
    ['a change deep down', { a: { b: { c: [1, 2] } } }, { a: { b: { c: [1, 3] } } }, false],
    ['records in another key order', { a: 1, b: 2 }, { b: 2, a: 1 }, true],
    ['an extra key', { a: 1 }, { a: 1, b: undefined }, false],
    ['another key with as many keys', { a: 1, b: undefined }, { a: 1, c: undefined }, false],
  ])('%s: %s', (_name, a, b, same) => {
    expect(sameContent(a, b)).toBe(same)
    expect(sameContent(b, a)).toBe(same)
  })
})

describe('useSameContent', () => {
  it('keeps the first value while the content stays, and takes a changed one', () => {
    const first = { route: [{ x: 1, y: 2 }] }
    const { result, rerender } = renderHook(({ value }) => useSameContent(value), { initialProps: { value: first } })
    rerender({ value: { route: [{ x: 1, y: 2 }] } })
    expect(result.current).toBe(first)
    const moved = { route: [{ x: 1, y: 3 }] }
    rerender({ value: moved })
    expect(result.current).toBe(moved)
  })
})
