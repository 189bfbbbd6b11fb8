import { describe, expect, it } from 'vitest'
import { questExp, questOrder, resetText, type Quest } from './questText'

const MIN = 60000

describe('quest texts', () => {
  it.each([
    [90 * MIN, '1 giờ 30 phút'],
    [60 * MIN, '1 giờ'],
    [25 * 60 * MIN, '1 ngày 1 giờ'],
    [48 * 60 * MIN, '2 ngày'],
    [30000, '1 phút'],
    [59 * MIN + 1, '1 giờ'],
    [0, 'sắp xong'],
    [-5 * MIN, 'sắp xong'],
  ])('a reset %i ms away reads %s', (ahead, text) => {
    expect(resetText(1_000_000 + ahead, 1_000_000)).toBe(text)
  })

  it('takes a tenth of the coins as experience when the quest gives none', () => {
    expect(questExp({ reward: 250 })).toBe(25)
    expect(questExp({ reward: 255 })).toBe(26)
    expect(questExp({ reward: 250, exp: 0 })).toBe(0)
  })

  it('puts claimable quests first and claimed ones last, keeping the reply order within each', () => {
    const q = (id: string, done: boolean, claimed: boolean) => ({ id, done, claimed }) as Quest
    const order = questOrder([q('a', true, true), q('b', false, false), q('c', true, false), q('d', false, false), q('e', true, false)])
    expect(order.map((x) => x.id)).toEqual(['c', 'e', 'b', 'd', 'a'])
  })
})
