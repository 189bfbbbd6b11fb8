import '../fonts'
import '../index.css'
import { startOverlay } from './start'

startOverlay(document.getElementById('root')!)
