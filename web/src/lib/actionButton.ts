import { invoke } from '@/bridge'
import { useComponentState } from '@/composables/useComponentState'
import { hasDeadlinePassed } from '@/lib/formatTimestamp'
import type { ComponentProps, ViewName } from '@/types'

export interface ActionPress {
  target: ViewName
  notificationId: string
  isForDemo: boolean
  deadlineAt: unknown
}

// The press of "Restart Now" or "Install Updates": accepts the notification
// (nothing is sent in demo mode) and names the view to switch to, or null when
// a later batch or press has decided the view in the meantime.
export async function pressActionButton(press: ActionPress): Promise<[ViewName, ComponentProps] | null> {
  const state = useComponentState()
  const ticket = state.beginChange()
  const props: ComponentProps = {
    hasDeadlinePassed: hasDeadlinePassed(press.deadlineAt),
    packages: state.componentProps.value.packages,
  }
  if (press.isForDemo) return [press.target, props]

  let next: [ViewName, ComponentProps]
  try {
    await invoke('dismiss_notification', { notificationId: press.notificationId })
    next = [press.target, props]
  } catch (error) {
    console.error('Error dismissing notification', error)
    next = ['SomethingFailed', {}]
  }
  return state.isLatestChange(ticket) ? next : null
}
