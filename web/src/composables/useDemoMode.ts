import { useComponentState } from '@/composables/useComponentState'
import { formatTimestamp, nowInSeconds } from '@/lib/formatTimestamp'
import type { ComponentProps, ViewName } from '@/types'

const DEMO_DEADLINE_AHEAD_S = 3600

let keydownHandler: ((event: KeyboardEvent) => void) | null = null

// Demo mode shows the views on the digit keys 0, 1 and 2 without any agent.
export function useDemoMode() {
  const state = useComponentState()

  function demoView(code: string): [ViewName, ComponentProps] | null {
    const deadlineAt = nowInSeconds() + DEMO_DEADLINE_AHEAD_S
    const packages = state.componentProps.value.packages
    switch (code) {
      case 'Digit0':
      case 'Numpad0':
        return ['NoUpdates', {}]
      case 'Digit1':
      case 'Numpad1':
        return ['RestartRequired', { restartDeadline: formatTimestamp(deadlineAt), deadlineAt, isForDemo: true, packages }]
      case 'Digit2':
      case 'Numpad2':
        return ['InstallUpdates', { installDeadline: formatTimestamp(deadlineAt), deadlineAt, isForDemo: true, packages }]
      default:
        return null
    }
  }

  function setupDemoMode(): void {
    cleanupDemoModeListener()
    keydownHandler = (event: KeyboardEvent) => {
      try {
        const next = demoView(event.code)
        if (!next) return
        state.beginChange()
        state.handleChangeComponent(...next)
      } catch (error) {
        console.error('Error in demo mode keydown handler:', error)
      }
    }
    window.addEventListener('keydown', keydownHandler)
  }

  function cleanupDemoModeListener(): void {
    if (!keydownHandler) return
    window.removeEventListener('keydown', keydownHandler)
    keydownHandler = null
  }

  return { setupDemoMode, cleanupDemoModeListener }
}
