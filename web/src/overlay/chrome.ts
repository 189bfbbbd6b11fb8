// The overlay's card look and the window size every placed part measures against.

import { useEffect, useState } from 'react'

export { PANEL_CHROME } from '../hud/chrome'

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
