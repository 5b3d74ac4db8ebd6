import { describe, expect, it, vi } from 'vitest'
import { mountPage, settle, type Native } from './harness'

vi.mock('@/bridge', () => import('./fakeBridge'))

const FAIL = () => {
  throw 'refused by the native side'
}

describe('start-up chain', () => {
  it.each<{ name: string; breakIt: (n: Native) => void; ready: boolean; listens: string[] }>([
    { name: 'every step succeeds', breakIt: () => undefined, ready: true, listens: ['notification', 'set-branding-message', 'is_dark_themed'] },
    { name: 'get_demo_mode rejects', breakIt: (n) => n.answers.set('get_demo_mode', FAIL), ready: false, listens: [] },
    { name: 'notification subscription fails', breakIt: (n) => n.failingListens.add('notification'), ready: true, listens: ['set-branding-message', 'is_dark_themed'] },
    { name: 'branding subscription fails', breakIt: (n) => n.failingListens.add('set-branding-message'), ready: true, listens: ['notification', 'is_dark_themed'] },
    { name: 'is_dark_themed subscription fails', breakIt: (n) => n.failingListens.add('is_dark_themed'), ready: false, listens: ['notification', 'set-branding-message'] },
    { name: 'tray look-up fails', breakIt: (n) => (n.failTrayLookup = true), ready: false, listens: ['notification', 'set-branding-message', 'is_dark_themed'] },
    { name: 'tray creation fails', breakIt: (n) => (n.failTrayNew = true), ready: false, listens: ['notification', 'set-branding-message', 'is_dark_themed'] },
    { name: 'custom logo path query fails', breakIt: (n) => n.answers.set('get_tray_icon_path', FAIL), ready: true, listens: ['notification', 'set-branding-message', 'is_dark_themed'] },
    { name: 'emit of frontend-ready fails', breakIt: (n) => (n.failEmit = true), ready: false, listens: ['notification', 'set-branding-message', 'is_dark_themed'] },
  ])('$name: frontend-ready sent = $ready', async ({ breakIt, ready, listens }) => {
    const { native, wrapper } = await mountPage(breakIt)

    expect(native.emitted.map((e) => e.event)).toEqual(ready ? ['frontend-ready'] : [])
    expect([...native.listeners.keys()]).toEqual(listens)
    expect(native.emitted[0]?.payload).toBeUndefined()
    // The page keeps showing its start view whatever happened.
    expect(wrapper.find('h1').text()).toBe('No Action Required')
    if (!ready && !native.failEmit) {
      // The escaped error reaches the native log through the console mirror.
      expect(native.logLines().some(([level]) => level === 'error')).toBe(true)
    }
  })

  it('reports a refused tray creation with the framework error', async () => {
    const { native } = await mountPage((n) => (n.failTrayNew = true))
    const errors = native.logLines().filter(([level]) => level === 'error')
    expect(errors.map(([, m]) => m.split('\n')[0])).toContain('Error: Failed to create tray icon: tray creation refused')
  })

  it('in demo mode makes no subscriptions yet creates the tray icon and reports ready', async () => {
    const { native } = await mountPage((n) => n.answers.set('get_demo_mode', () => true))
    expect([...native.listeners.keys()]).toEqual(['is_dark_themed'])
    expect(native.trayOptions).toHaveLength(1)
    expect(native.trayOptions[0]!.id).toBe('tray')
    expect(native.emitted.map((e) => e.event)).toEqual(['frontend-ready'])
  })

  // A page loaded again finds the icon its earlier load made, bound to a
  // document that is gone: it makes no second icon and takes the presses over.
  it('reuses a tray icon that already exists and binds its presses to this page', async () => {
    const stale = vi.fn()
    const { native } = await mountPage(async (n) => {
      const { TrayIcon } = (await import('@/bridge')) as unknown as typeof import('./fakeBridge')
      n.trays.set('tray', new TrayIcon('tray', stale))
    })
    expect(native.trayOptions).toHaveLength(0)
    expect(native.emitted.map((e) => e.event)).toEqual(['frontend-ready'])

    const press = { type: 'Click', id: 'tray', position: { x: 1, y: 1 }, rect: { position: { x: 0, y: 0 }, size: { width: 22, height: 22 } } } as const
    native.tray().action!({ ...press, button: 'Left', buttonState: 'Down' })
    await settle()
    expect(stale).not.toHaveBeenCalled()
    expect(native.window.steps).toEqual(['isVisible', 'show', 'setFocus'])
    native.tray().action!({ ...press, button: 'Left', buttonState: 'Down' })
    await settle()
    expect(native.window.steps.slice(3)).toEqual(['isVisible', 'isMinimized', 'hide'])
  })

  it('stops before ready when the found tray icon cannot be bound', async () => {
    const { native } = await mountPage(async (n) => {
      const { TrayIcon } = (await import('@/bridge')) as unknown as typeof import('./fakeBridge')
      n.trays.set('tray', new TrayIcon('tray'))
      n.failTraySetAction = true
    })
    expect(native.emitted).toEqual([])
    expect(native.logLines().some(([level, m]) => level === 'error' && m.includes('tray action refused'))).toBe(true)
  })

  it('asks in order: mirror, demo mode, subscriptions, tray, then ready', async () => {
    const { native } = await mountPage()
    const commands = native.calls.map((c) => c.cmd).filter((c) => c !== 'log_frontend_message')
    expect(commands.slice(0, 3)).toEqual(['get_demo_mode', 'get_tray_icon_path', 'get_tray_icon_path'])
    expect(native.callsOf('get_tray_icon_path')).toEqual([{ iconType: 'Light' }, { iconType: 'Dark' }])
    expect(native.logLines()[0]).toEqual(['log', 'Frontend console logging initialized'])
  })
})

describe('console mirror', () => {
  async function mirror() {
    const { native } = await mountPage()
    native.calls.length = 0
    return native
  }

  const cyclic: Record<string, unknown> = { name: 'loop' }
  cyclic.self = cyclic
  const failure = new TypeError('bad value')
  failure.stack = 'TypeError: bad value\n    at page.ts:1'
  const bare = Object.create(null) as Record<string, unknown>
  bare.self = bare
  const stackless = new Error('no trace')
  stackless.stack = undefined

  it.each<{ name: string; args: unknown[]; sent: string }>([
    { name: 'strings unchanged', args: ['a  b', 'c'], sent: 'a  b c' },
    { name: 'null as the word null', args: ['Custom logo file path loaded:', null], sent: 'Custom logo file path loaded: null' },
    { name: 'undefined as an empty text', args: ['before', undefined, 'after'], sent: 'before  after' },
    { name: 'a function as an empty text', args: ['fn', () => 1], sent: 'fn ' },
    { name: 'an error with its stack', args: ['Oops:', failure], sent: 'Oops: TypeError: bad value\nTypeError: bad value\n    at page.ts:1' },
    { name: 'an error without a stack', args: [stackless], sent: 'Error: no trace\n' },
    { name: 'objects as indented JSON', args: [{ a: 1, b: [true] }], sent: '{\n  "a": 1,\n  "b": [\n    true\n  ]\n}' },
    { name: 'numbers and flags as JSON', args: [3, false], sent: '3 false' },
    { name: 'cyclic objects by their text form', args: ['cycle', cyclic], sent: 'cycle [object Object]' },
    { name: 'cyclic objects without a prototype', args: ['bare', bare], sent: 'bare [object Object]' },
  ])('sends $name', async ({ args, sent }) => {
    const native = await mirror()
    console.log(...args)
    expect(native.logLines()).toEqual([['log', sent]])
  })

  it.each(['log', 'error', 'warn', 'debug'] as const)('sends console.%s at its own level', async (level) => {
    const native = await mirror()
    console[level]('line')
    expect(native.logLines()).toEqual([[level, 'line']])
  })

  it('still writes every line to the page console', async () => {
    const seen: unknown[][] = []
    const previous = console.warn
    console.warn = (...args: unknown[]) => void seen.push(args)
    try {
      await mountPage()
      console.warn('kept', 1)
      expect(seen).toContainEqual(['kept', 1])
    } finally {
      console.warn = previous
    }
  })

  it('installs once', async () => {
    const native = await mirror()
    const { initConsoleLogger } = await import('../src/lib/consoleLogger')
    initConsoleLogger()
    console.error('once')
    expect(native.logLines()).toEqual([['error', 'once']])
  })

  it('never loops when sending fails', async () => {
    const pageErrors: unknown[][] = []
    const previous = console.error
    console.error = (...args: unknown[]) => void pageErrors.push(args)
    try {
      const { native } = await mountPage()
      native.calls.length = 0
      native.answers.set('log_frontend_message', FAIL)
      console.log('first')
      await settle()
      // One send for the line, none for its failure.
      expect(native.callsOf('log_frontend_message')).toHaveLength(1)
      expect(pageErrors).toContainEqual(['Failed to send log to backend:', 'refused by the native side'])
    } finally {
      console.error = previous
    }
  })
})

describe('native calls of the start-up Part', () => {
  it('resizes to the container height and logs the result', async () => {
    const { native, wrapper } = await mountPage()
    native.calls.length = 0
    const { resizeWindowToContent } = await import('../src/lib/resizeWindow')
    await resizeWindowToContent(25)
    const height = (wrapper.element as HTMLElement).clientHeight + 25
    expect(native.callsOf('resize_window')).toEqual([{ width: 340, height }])
    expect(native.logLines()).toContainEqual(['log', `Window was successfully resized. Width: 340, height: ${height}`])
  })

  it.each<{ name: string; setUp: (n: Native) => void; line: [string, string] }>([
    { name: 'no container', setUp: () => document.getElementById('tray-container')?.remove(), line: ['error', 'Container element not found'] },
    { name: 'a refused resize', setUp: (n) => n.answers.set('resize_window', FAIL), line: ['error', 'Error invoking resize_window: refused by the native side'] },
  ])('resize with $name is only logged', async ({ setUp, line }) => {
    const { native } = await mountPage()
    setUp(native)
    native.calls.length = 0
    const { resizeWindowToContent } = await import('../src/lib/resizeWindow')
    await resizeWindowToContent()
    expect(native.logLines()).toEqual([line])
  })

  it.each([
    { name: 'no notifications list', payload: { should_display_reminder: true } },
    { name: 'no payload', payload: null },
  ])('a notification event with $name is logged and changes nothing', async ({ payload }) => {
    const { native, store } = await mountPage()
    native.calls.length = 0
    await native.fire('notification', payload)
    await settle()
    expect(store.currentComponent.value).toBe('NoUpdates')
    expect(native.callsOf('display_reminder')).toHaveLength(0)
    expect(native.logLines().map(([level, m]) => [level, m.split(' ').slice(0, 4).join(' ')])).toEqual([
      ['error', 'Error processing notification event'],
    ])
  })
})
