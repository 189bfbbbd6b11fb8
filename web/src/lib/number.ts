// The one number format of every page: the Vietnamese locale, as the player reads numbers.

const numberFormats = new Map<string, Intl.NumberFormat>()

/**
 * A number as the player reads it everywhere: the Vietnamese locale's dot between thousands and
 * decimal comma, and the minus sign "−" before a negative amount. At most `digits` decimals, at
 * least `fixed` (1.5 with 2 and 2 reads "1,50").
 */
export function formatNumber(value: number, digits = 0, fixed = 0): string {
  const key = `${digits}/${fixed}`
  let format = numberFormats.get(key)
  if (!format) {
    format = new Intl.NumberFormat('vi-VN', { maximumFractionDigits: digits, minimumFractionDigits: fixed })
    numberFormats.set(key, format)
  }
  const text = format.format(value)
  // A negative amount that rounds to nothing is no amount: "0", not "−0".
  return /^-[0.,]*$/.test(text) ? text.slice(1) : text.replace('-', '\u2212')
}
