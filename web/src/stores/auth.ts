// The sign-in state, page-wide.

import { useSyncExternalStore } from 'react'
import { commands, events } from '../ipc/commands'
import { followValue } from '../ipc/follow'
import type { AuthStatus } from '../ipc/types'
import { createFollowedStore } from './followed'

const signedOut = (): AuthStatus => ({ loggedIn: false, user: null })

export const authStore = createFollowedStore<AuthStatus>((set) =>
  // A failed query counts as signed out: the sign-in page is the safe place to be.
  followValue(events.authChanged, commands.authStatus, set, signedOut),
)

/** The sign-in state: null until the host answers, then every change. */
export function useAuth(): AuthStatus | null {
  return useSyncExternalStore(authStore.subscribe, authStore.get)
}
