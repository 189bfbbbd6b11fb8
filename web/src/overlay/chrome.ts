// The overlay's card look and the window size every placed part measures against.

import { useEffect, useState } from 'react'

/** Dark glass card over the game: rounded, thin border, soft shadow, blurred backdrop. */
export const PANEL_CHROME =
  'rounded-[14px] border border-line-2 bg-ink/85 shadow-[0_8px_28px_rgb(0_0_0/0.45)] backdrop-blur-md'

export interface WindowSize {
  width: number
  height: number
}

const readSize = (): WindowSize => ({ width: window.innerWidth, height: window.innerHeight })

export function useWindowSize(): WindowSize {
  const [size, setSize] = useState(readSize)
  useEffect(() => {
    const onResize = () => setSize(readSize())
    window.addEventListener('resize', onResize)
    return () => window.removeEventListener('resize', onResize)
  }, [])
  return size
}
