import './fonts'
import './index.css'
import { startPage } from './entry'

startPage(document.getElementById('root')!)
