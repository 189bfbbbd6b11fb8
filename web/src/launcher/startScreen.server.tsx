// Rendered at build time into index.html (startScreen.ts at the root of the pages).
import { renderToStaticMarkup } from 'react-dom/server'
import { StartScreen } from './LauncherFrame'

export const render = (): string => renderToStaticMarkup(<StartScreen />)
