import { toast } from 'sonner'

/**
 * An error handler for user actions: shows the host's text when the failure is
 * one, else the given fallback.
 */
export function toastError(fallback: string): (err: unknown) => void {
  return (err) => {
    toast.error(typeof err === 'string' ? err : fallback)
  }
}
