import { invoke } from '@/bridge'
import { useComponentState } from '@/composables/useComponentState'
import type { Notification } from '@/types'

const PLACEHOLDER: Notification = {
  id: '',
  title: 'NoUpdates',
  status: 'Unspecified',
  created_at: 0,
  deadline_at: 0,
  last_reminded_at: 0,
  packages: [],
}

// Handles one "notification" event: pops the window up when asked, then shows
// the first notification of the batch.
export async function handleNotificationBatch(
  notifications: Notification[],
  shouldDisplayReminder: boolean,
): Promise<void> {
  if (!Array.isArray(notifications)) throw new TypeError('notification payload has no notifications list')
  const state = useComponentState()
  const ticket = state.beginChange()

  if (notifications.length === 0) {
    if (state.previousComponent.value !== 'RestartInitiated') state.assignComponentData(PLACEHOLDER)
    return
  }
  if (shouldDisplayReminder) {
    try {
      await invoke('display_reminder')
    } catch (error) {
      console.error('Error displaying reminder', error)
    }
    if (!state.isLatestChange(ticket)) return
  }
  state.assignComponentData(notifications[0]!)
}
