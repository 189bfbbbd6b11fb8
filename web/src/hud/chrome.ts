// The look of what is drawn over the game.

/** Dark glass card over the game: rounded, thin border, soft shadow, blurred backdrop. */
export const PANEL_CHROME =
  'rounded-[14px] border border-line-2 bg-ink/85 shadow-[0_8px_28px_rgb(0_0_0/0.45)] backdrop-blur-md'
