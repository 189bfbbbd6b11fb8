import '../fonts'
import '../index.css'
import { startLauncher } from './start'

startLauncher(document.getElementById('root')!)
