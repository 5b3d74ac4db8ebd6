// The page side of the bridge against a scripted channel: what goes out for
// each operation, and how answers and callbacks come back.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

type Sent = { id: number; name: string; args: string }

// A stand-in for the native side of the web channel.
class FakeChannel {
  sent: Sent[] = []
  // Set: the channel refuses to carry the next call, as it does one too large.
  refusal: string | null = null
  private listener: ((json: string) => void) | null = null
  private open!: () => void
  readonly opened = new Promise<void>((resolve) => (this.open = resolve))

  install(label = 'main') {
    const transport = {
      call: (id: number, name: string, args: string) => {
        if (this.refusal) throw new Error(this.refusal)
        this.sent.push({ id, name, args })
      },
      message: { connect: (l: (json: string) => void) => (this.listener = l) },
    }
    Object.defineProperty(window, '__TRELVO__', {
      configurable: true,
      value: { label, connect: () => this.opened.then(() => transport) },
    })
  }
  connect() {
    this.open()
  }
  // Answers the latest call with raw JSON text, as the native side does.
  answer(valueJson: string, ok = true) {
    const { id } = this.sent[this.sent.length - 1]
    this.listener!(
      ok ? `{"kind":"answer","id":${id},"ok":true,"value":${valueJson}}`
         : `{"kind":"answer","id":${id},"ok":false,"error":${JSON.stringify(valueJson)}}`,
    )
  }
  callback(handler: number, payloadJson: string) {
    this.listener!(`{"kind":"callback","handler":${handler},"payload":${payloadJson}}`)
  }
  last(): { name: string; args: Record<string, unknown> } {
    const s = this.sent[this.sent.length - 1]
    return { name: s.name, args: JSON.parse(s.args) }
  }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

let channel: FakeChannel
let bridge: typeof import('./index')

beforeEach(async () => {
  vi.resetModules()
  channel = new FakeChannel()
  channel.install()
  bridge = await import('./index')
})

afterEach(() => {
  delete (window as { __TRELVO__?: unknown }).__TRELVO__
})

describe('invoke', () => {
  it('waits for the channel before the first call and keeps the key order of the answer', async () => {
    const result = bridge.invoke('get_latest_health', { a: 1 })
    await flush()
    expect(channel.sent).toHaveLength(0)
    channel.connect()
    await flush()
    expect(channel.last()).toEqual({ name: 'get_latest_health', args: { a: 1 } })
    channel.answer('{"healthy":true,"version":"1.2","error":null}')
    expect(JSON.stringify(await result)).toBe('{"healthy":true,"version":"1.2","error":null}')
  })

  it('rejects with the native error text', async () => {
    channel.connect()
    const result = bridge.invoke('dismiss_notification', { notificationId: 'n1' })
    await flush()
    channel.answer('agent unavailable', false)
    await expect(result).rejects.toBe('agent unavailable')
  })

  it('rejects with its text a call the channel refuses to carry, and goes on with the next', async () => {
    channel.connect()
    channel.refusal = 'the call is too large: 9000000 characters, at most 8519680'
    await expect(bridge.invoke('plugin:image|from_bytes', { bytes: 'A' })).rejects.toBe(
      'the call is too large: 9000000 characters, at most 8519680',
    )
    channel.refusal = null
    const next = bridge.invoke('get_demo_mode')
    await flush()
    channel.answer('false')
    expect(await next).toBe(false)
  })

  it('rejects when the page runs without the native side', async () => {
    delete (window as { __TRELVO__?: unknown }).__TRELVO__
    vi.resetModules()
    const alone = await import('./index')
    await expect(alone.invoke('get_demo_mode')).rejects.toThrow('the native bridge is not available')
  })
})

describe('framework operations', () => {
  beforeEach(() => channel.connect())

  it.each([
    ['emit without payload', () => bridge.emit('frontend-ready'), 'plugin:event|emit', { event: 'frontend-ready' }],
    ['emit with payload', () => bridge.emit('x', { b: 1 }), 'plugin:event|emit', { event: 'x', payload: { b: 1 } }],
    ['window query', () => bridge.getCurrentWindow().isVisible(), 'plugin:window|is_visible', { label: 'main' }],
    ['window change', () => bridge.getCurrentWindow().setFocus(), 'plugin:window|set_focus', { label: 'main' }],
    ['tray look-up', () => bridge.TrayIcon.getById('tray'), 'plugin:tray|get_by_id', { id: 'tray' }],
    ['tray image', () => new bridge.TrayIcon('tray').setIcon(new bridge.Image(7)), 'plugin:tray|set_icon',
      { id: 'tray', icon: 7 }],
    ['tray template', () => new bridge.TrayIcon('tray').setIconAsTemplate(true), 'plugin:tray|set_icon_as_template',
      { id: 'tray', asTemplate: true }],
    ['image from bytes', () => bridge.Image.fromBytes(new Uint8Array([137, 80, 78, 71])), 'plugin:image|from_bytes',
      { bytes: 'iVBORw==' }],
    ['read file', () => bridge.readFile('/icons/a.png'), 'plugin:fs|read_file', { path: '/icons/a.png' }],
  ])('%s sends its command', async (_name, operation, command, args) => {
    void operation().catch(() => undefined)
    await flush()
    expect(channel.last()).toEqual({ name: command, args })
  })

  it('readFile decodes the Base64 answer into bytes', async () => {
    const bytes = bridge.readFile('/icons/a.png')
    await flush()
    channel.answer('"aGk="')
    expect(Array.from(await bytes)).toEqual([104, 105])
  })

  it('a listener gets event records until it is removed', async () => {
    const heard: unknown[] = []
    const listening = bridge.listen('notification', (e) => heard.push(e))
    await flush()
    const { handler } = channel.last().args as { handler: number }
    channel.answer('5')
    const unlisten = await listening
    channel.callback(handler, '{"event":"notification","id":5,"payload":{"z":1,"a":2}}')
    expect(JSON.stringify(heard)).toBe('[{"event":"notification","id":5,"payload":{"z":1,"a":2}}]')

    unlisten()
    await flush()
    expect(channel.last()).toEqual({ name: 'plugin:event|unlisten', args: { event: 'notification', eventId: 5 } })
    channel.callback(handler, '{"event":"notification","id":5,"payload":null}')
    expect(heard).toHaveLength(1)
  })

  it('a tray press reaches the action given at creation', async () => {
    const presses: unknown[] = []
    const created = bridge.TrayIcon.new({ id: 'tray', action: (e) => presses.push(e) })
    await flush()
    const { name, args } = channel.last()
    expect(name).toBe('plugin:tray|new')
    expect(args.options).toEqual({ id: 'tray' })
    channel.answer('{"id":"tray"}')
    expect((await created).id).toBe('tray')
    channel.callback(args.handler as number, '{"type":"Click","id":"tray","button":"Left","buttonState":"Down"}')
    expect(presses).toEqual([{ type: 'Click', id: 'tray', button: 'Left', buttonState: 'Down' }])
  })

  it('a tray press reaches the action bound later, and a refused binding leaves no callback behind', async () => {
    const presses: unknown[] = []
    const bound = new bridge.TrayIcon('tray').setAction((e) => presses.push(e))
    await flush()
    const { name, args } = channel.last()
    expect(name).toBe('plugin:tray|set_action')
    expect(args.id).toBe('tray')
    channel.answer('null')
    await bound
    channel.callback(args.handler as number, '{"type":"Click","id":"tray"}')
    expect(presses).toEqual([{ type: 'Click', id: 'tray' }])

    const refused = new bridge.TrayIcon('gone').setAction((e) => presses.push(e))
    await flush()
    const { handler } = channel.last().args as { handler: number }
    channel.answer('tray icon not found: gone', false)
    await expect(refused).rejects.toBe('tray icon not found: gone')
    channel.callback(handler, '{"type":"Click","id":"gone"}')
    expect(presses).toHaveLength(1)
  })
})
