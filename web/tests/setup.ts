import { afterEach, beforeEach, vi } from 'vitest'

process.env.TZ = 'UTC'

type Level = 'log' | 'error' | 'warn' | 'debug'
const LEVELS: Level[] = ['log', 'error', 'warn', 'debug']
const originals = Object.fromEntries(LEVELS.map((l) => [l, console[l]])) as Record<Level, typeof console.log>

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date('2025-12-05T12:00:00Z'))
  // The page's own console lines stay out of the test output; tests read them
  // from what the console mirror sends. Vue's warnings still show.
  for (const level of LEVELS) {
    console[level] = (...args: unknown[]) => {
      if (typeof args[0] === 'string' && args[0].startsWith('[Vue warn]')) originals.warn(...args)
    }
  }
})

afterEach(() => {
  for (const level of LEVELS) console[level] = originals[level]
  vi.useRealTimers()
  document.body.innerHTML = ''
})

// Layout stand-in: the engine under test draws nothing, so the panel's height
// is made to follow its content (8 px per element) and a package row is 40 px.
Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
  configurable: true,
  get(this: HTMLElement) {
    return this.id === 'tray-container' ? 8 * this.querySelectorAll('*').length : 0
  },
})
Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
  configurable: true,
  get(this: HTMLElement) {
    return this.classList.contains('package-row') ? 40 : 0
  },
})
