// Loads a fresh page for each test: new module state (store, console mirror,
// tray set-up) over a new fake native side.
import { vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import type { Notification } from '../src/types'

export type Native = (typeof import('./fakeBridge'))['native']

// The bridge mock stays the same module across vi.resetModules(), so its state
// is reset in place.
export async function freshModules() {
  vi.resetModules()
  const { native, resetNative } = (await import('@/bridge')) as unknown as typeof import('./fakeBridge')
  resetNative()
  return { native }
}

// Lets every pending promise chain of the page run to its end.
export async function settle(rounds = 300): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve()
}

// Lets the page draw frames for a while (and run what waits for them).
export async function afterFrames(): Promise<void> {
  await vi.advanceTimersByTimeAsync(200)
  await settle()
}

export async function mountPage(prepare: (native: Native) => unknown = () => undefined) {
  const { native } = await freshModules()
  await prepare(native)
  const { default: App } = await import('../src/App.vue')
  const { installPage } = await import('../src/page')
  const wrapper: VueWrapper = mount(App, {
    attachTo: document.body,
    global: { plugins: [{ install: installPage }] },
  })
  await settle()
  const store = (await import('../src/composables/useComponentState')).useComponentState()
  return { native, wrapper, store }
}

// 5 December 2025, 15:07:00 UTC.
export const DEC_05_1507 = 1764947220

export function notification(overrides: Partial<Notification> = {}): Notification {
  return {
    id: 'n-1',
    title: 'RestartRequired',
    status: 'Pending',
    created_at: 1764900000,
    deadline_at: DEC_05_1507,
    last_reminded_at: 1764940000,
    custom_message: null,
    honor_focus_mode: true,
    packages: [
      { name: 'Browser', version: '120.1' },
      { name: 'Editor', version: '3.2' },
    ],
    ...overrides,
  }
}

// The page's text with the engine's narrow no-break space made plain.
export function plain(text: string): string {
  return text.replace(/\u202f/g, ' ').replace(/\s+/g, ' ').trim()
}
