import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import './fonts'
import './index.css'
import { App } from './App'
import { currentWindow, installDragRegions } from './ipc/shell'

const { label } = currentWindow()
if (label === 'overlay') document.documentElement.classList.add('overlay')
installDragRegions()

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App label={label} />
  </StrictMode>,
)
