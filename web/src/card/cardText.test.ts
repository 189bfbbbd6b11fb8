import { describe, expect, it } from 'vitest'
import {
  agoText,
  cardFields,
  cardFriendState,
  cardRemainingMs,
  cardShareResult,
  fieldFontPx,
  growthText,
  mottoFontPx,
  nameFontPx,
  nextCardShareId,
  primeLabel,
  sexLabel,
} from './cardText'

const MIN = 60000

describe('card texts', () => {
  it.each([
    [20000, 'vừa xong'],
    [5 * MIN, '5 phút trước'],
    [59 * MIN, '59 phút trước'],
    [150 * MIN, '2 giờ trước'],
    [1439 * MIN, '23 giờ trước'],
    [3 * 1440 * MIN, '3 ngày trước'],
    [-5 * MIN, 'vừa xong'],
  ])('an age of %i ms reads %s', (age, text) => {
    expect(agoText(1_000_000_000 - age, 1_000_000_000)).toBe(text)
  })

  it.each([
    ['M', 'Đực'],
    ['F', 'Cái'],
    // Anything the game does not send is unknown, never female.
    [null, '—'],
    ['X', '—'],
    [undefined, '—'],
  ])('sex %s reads %s', (sex, label) => {
    expect(sexLabel(sex)).toBe(label)
  })

  it.each([
    [true, true, 3, 'Elder'],
    [false, true, 3, 'Prime'],
    [false, false, null, null],
    [false, false, 2, 'Prime 2/5'],
    [false, false, 7, 'Prime 5/5'],
  ])('prime label of elder %s, prime %s, count %s', (elder, prime, count, label) => {
    expect(primeLabel(elder, prime, count)).toBe(label)
  })

  it.each([
    [0.825, 'Prime 2/5', '83% · Prime 2/5'],
    [0.5, null, '50%'],
    [null, 'Elder', 'Elder'],
    [null, null, '—'],
  ])('growth %s with %s reads %s', (growth, label, text) => {
    expect(growthText(growth, label)).toBe(text)
  })

  it.each([
    [200, { sent: 3 }, 'Đã gửi thẻ cho 3 người'],
    [200, { sent: 0 }, 'Không có ai trong 40 m'],
    [429, { retryIn: 0.2 }, 'Chờ 1s nữa để chia sẻ lại'],
    [429, { retryIn: 12.1 }, 'Chờ 13s nữa để chia sẻ lại'],
    [429, null, 'Chờ 1s nữa để chia sẻ lại'],
    [400, null, 'Cần vào game để chia sẻ'],
    [500, null, 'Không chia sẻ được thẻ'],
  ])('sharing answered %i %j reads %s', (status, body, text) => {
    expect(cardShareResult(status, body)).toBe(text)
  })

  it.each([
    [404, null, 'expired'],
    [500, null, 'error'],
    [200, { state: 'accepted' }, 'friends'],
    [200, {}, 'sent'],
  ])('befriending answered %i %j is %s', (status, body, state) => {
    expect(cardFriendState(status, body)).toBe(state)
  })

  it('reads the card fields from the reply, with any other avatar as the photo', () => {
    expect(cardFields({ birth: 'Mùa khô', motto: 'Gầm lên', avatar: 'dino' })).toEqual({ birth: 'Mùa khô', team: '', motto: 'Gầm lên', avatar: 'dino' })
    expect(cardFields({ avatar: 'other', team: 7 })).toEqual({ birth: '', team: '', motto: '', avatar: 'steam' })
    expect(cardFields(null)).toEqual({ birth: '', team: '', motto: '', avatar: 'steam' })
  })
})

describe('received cards', () => {
  // The server's clock runs an hour ahead of the local one.
  const serverAhead = 3_600_000
  const now = 5_000_000_000
  const card = (shareId: string, arrivedAgo: number) => ({
    shareId,
    t: now + serverAhead - arrivedAgo,
    expiresAt: now + serverAhead - arrivedAgo + 30000,
    at: now - arrivedAgo,
  })

  it('counts the lifetime from the local arrival, whatever the clocks differ', () => {
    expect(cardRemainingMs(card('a', 10000), now)).toBe(20000)
  })

  it('steps through the open cards in store order', () => {
    const cards = [card('a', 1000), card('old', 40000), card('b', 2000), card('c', 3000)]
    expect(nextCardShareId(cards, now, 'a')).toBe('b')
    expect(nextCardShareId(cards, now, 'b')).toBe('c')
    expect(nextCardShareId(cards, now, 'c')).toBeNull()
    expect(nextCardShareId(cards, now, 'old')).toBe('a')
    expect(nextCardShareId(cards, now, undefined)).toBe('a')
  })
})

describe('card type sizes', () => {
  it.each([
    ['Chín ký tự', 76 - 4],
    ['Mười bốn ký tự', 56],
    ['a'.repeat(18), 40],
    ['a'.repeat(40), 40],
  ])('the name %s is drawn at %i px', (name, px) => {
    expect(nameFontPx(name)).toBe(px)
  })

  it.each([
    [22, false, 38],
    [23, false, 32],
    [34, false, 32],
    [35, false, 28],
    [49, false, 25],
    [22, true, 32],
    [40, true, 28],
  ])('a motto of %i characters (clan row %s) is drawn at %i px', (n, clan, px) => {
    expect(mottoFontPx('m'.repeat(n), clan)).toBe(px)
  })

  it.each([
    [30, 14],
    [0, 28],
    [5, 28],
    [100, 13],
  ])('a field of %i characters is drawn at %i px', (n, px) => {
    expect(fieldFontPx(n)).toBe(px)
  })
})
