import { Component, type ErrorInfo, type ReactNode } from 'react'
import { reportPageError } from '../ipc/reporting'

interface Props {
  fallback?: ReactNode
  children: ReactNode
}

/** Shows its children until one fails to render, then the fallback for good, and reports the failure. */
export class ErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false }

  static getDerivedStateFromError() {
    return { failed: true }
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    const message = error instanceof Error ? error.message : String(error)
    const stack = `${error instanceof Error ? (error.stack ?? '') : ''}\n${info.componentStack ?? ''}`
    reportPageError(message, stack, { react: true })
  }

  render() {
    return this.state.failed ? (this.props.fallback ?? null) : this.props.children
  }
}
