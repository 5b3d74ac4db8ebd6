// A hand-written stand-in for the native side, used in place of '@/bridge'.
// Tests read what the page asked for from `native` and steer its answers.
import type {
  AppWindow,
  Event as BridgeEvent,
  TrayIconEvent,
  TrayIconOptions,
  UnlistenFn,
} from '../src/bridge/index'

type CommandArgs = Record<string, unknown> | undefined
type Answer = (args: CommandArgs) => unknown

const text = new TextEncoder()
const untext = new TextDecoder()

export class Image {
  constructor(
    readonly rid: number,
    readonly label = '',
  ) {}
  static async fromBytes(bytes: Uint8Array | ArrayBuffer | number[]): Promise<Image> {
    await Promise.resolve()
    const view = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : Uint8Array.from(bytes)
    if (native.failDecode) throw 'image decode failed'
    const image = new Image(++native.nextRid, untext.decode(view))
    native.liveImages.set(image.rid, image.label)
    return image
  }
  async close(): Promise<void> {
    // Checked when the call is made: the native side handles calls in order.
    const known = native.liveImages.delete(this.rid)
    native.closed.push(this.rid)
    await Promise.resolve()
    if (!known) throw `resource ${this.rid} not found`
  }
}

export class TrayIcon {
  // The labels of the images set, in order, and the template flag after each.
  readonly shown: string[] = []
  readonly templates: boolean[] = []
  template = false
  tooltip: string | null = null
  constructor(
    readonly id: string,
    public action?: (event: TrayIconEvent) => void,
  ) {}

  get image(): string | undefined {
    return this.shown[this.shown.length - 1]
  }

  static async getById(id: string): Promise<TrayIcon | null> {
    await Promise.resolve()
    if (native.failTrayLookup) throw 'tray lookup failed'
    return native.trays.get(id) ?? null
  }

  static async new(options: TrayIconOptions = {}): Promise<TrayIcon> {
    await Promise.resolve()
    native.trayOptions.push(options)
    if (native.failTrayNew) throw 'tray creation refused'
    const tray = new TrayIcon(options.id ?? 'unnamed', options.action)
    native.trays.set(tray.id, tray)
    return tray
  }

  async setAction(action: (event: TrayIconEvent) => void): Promise<void> {
    await Promise.resolve()
    if (native.failTraySetAction) throw 'tray action refused'
    this.action = action
  }

  async setIcon(icon: Image | null): Promise<void> {
    const closed = icon !== null && !native.liveImages.has(icon.rid)
    await Promise.resolve()
    if (closed) throw `image resource ${icon.rid} not found`
    if (native.failSetIcon) throw 'set icon failed'
    this.shown.push(icon ? (icon as Image).label : '')
  }

  async setIconAsTemplate(asTemplate: boolean): Promise<void> {
    await Promise.resolve()
    this.template = asTemplate
    this.templates.push(asTemplate)
  }

  async setTooltip(tooltip: string | null): Promise<void> {
    await Promise.resolve()
    this.tooltip = tooltip
  }
}

function createWindow() {
  const window = {
    label: 'main',
    visible: false,
    minimized: false,
    failOn: '' as string,
    steps: [] as string[],
  }
  const step = (name: string, apply: () => unknown = () => undefined) => async () => {
    await Promise.resolve()
    window.steps.push(name)
    if (window.failOn === name) throw `${name} failed`
    return apply()
  }
  const api: AppWindow = {
    label: 'main',
    isVisible: step('isVisible', () => window.visible) as () => Promise<boolean>,
    isMinimized: step('isMinimized', () => window.minimized) as () => Promise<boolean>,
    unminimize: step('unminimize', () => void (window.minimized = false)) as () => Promise<void>,
    hide: step('hide', () => void (window.visible = false)) as () => Promise<void>,
    show: step('show', () => void (window.visible = true)) as () => Promise<void>,
    setFocus: step('setFocus') as () => Promise<void>,
  }
  return Object.assign(window, { api })
}

type FakeWindow = ReturnType<typeof createWindow>

interface NativeState {
  answers: Map<string, Answer>
  calls: { cmd: string; args: CommandArgs }[]
  dark: boolean
  listeners: Map<string, ((event: BridgeEvent<unknown>) => unknown)[]>
  failingListens: Set<string>
  emitted: { event: string; payload: unknown }[]
  failEmit: boolean
  trays: Map<string, TrayIcon>
  trayOptions: TrayIconOptions[]
  failTrayLookup: boolean
  failTrayNew: boolean
  failTraySetAction: boolean
  failSetIcon: boolean
  failDecode: boolean
  files: Map<string, string>
  missingAssets: Set<string>
  assetRequests: string[]
  window: FakeWindow
  nextRid: number
  // Decoded images not closed yet, by id, with the asset they came from.
  liveImages: Map<number, string>
  closed: number[]
  nextEventId: number
  screenHeight: number
  holdViewport: boolean
  heldViewport: number | null
}

function freshState(): NativeState {
  return {
    // Answers of the program's own commands; a throwing answer rejects the call.
    answers: new Map<string, Answer>([
      ['get_demo_mode', () => false],
      ['log_frontend_message', () => null],
      ['resize_window', (args) => resizeViewport(Number(args?.height))],
      ['display_reminder', () => null],
      ['check_is_dark_themed', () => native.dark],
      ['get_tray_icon_path', () => null],
      ['dismiss_notification', (args) => args?.notificationId],
    ]),
    calls: [],
    dark: false,
    listeners: new Map<string, ((event: BridgeEvent<unknown>) => unknown)[]>(),
    failingListens: new Set<string>(),
    emitted: [],
    failEmit: false,
    trays: new Map<string, TrayIcon>(),
    trayOptions: [],
    failTrayLookup: false,
    failTrayNew: false,
    failTraySetAction: false,
    failSetIcon: false,
    failDecode: false,
    files: new Map<string, string>(),
    missingAssets: new Set<string>(),
    assetRequests: [],
    window: createWindow(),
    nextRid: 0,
    liveImages: new Map<number, string>(),
    closed: [],
    nextEventId: 0,
    screenHeight: Number.POSITIVE_INFINITY,
    holdViewport: false,
    heldViewport: null,
  }
}

// One native side per test file; each test starts it afresh with resetNative().
export const native: NativeState & {
  callsOf(cmd: string): CommandArgs[]
  logLines(): [string, string][]
  fire(event: string, payload: unknown): Promise<void>
  tray(): TrayIcon
  releaseViewport(): void
} = {
  ...freshState(),

  // Every call of one command, in order.
  callsOf(cmd: string): CommandArgs[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
  },
  // Texts the console mirror sent, as [level, message].
  logLines(): [string, string][] {
    return this.callsOf('log_frontend_message').map((a) => [String(a?.level), String(a?.message)])
  },
  // Delivers an event to the page's listeners and waits for their handlers.
  async fire(event: string, payload: unknown): Promise<void> {
    const handlers = this.listeners.get(event) ?? []
    await Promise.all(handlers.map((h) => h({ event, id: ++this.nextEventId, payload })))
  },
  // Lets the viewport take the size held back since `holdViewport` was set.
  releaseViewport(): void {
    this.holdViewport = false
    if (this.heldViewport !== null) setViewport(this.heldViewport)
    this.heldViewport = null
  },
  tray(): TrayIcon {
    const tray = this.trays.get('tray')
    if (!tray) throw new Error('no tray icon was created')
    return tray
  },
}

export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  native.calls.push({ cmd, args })
  await Promise.resolve()
  const answer = native.answers.get(cmd)
  if (!answer) throw `command ${cmd} not found`
  return (await answer(args)) as T
}

export async function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<UnlistenFn> {
  await Promise.resolve()
  if (native.failingListens.has(event)) throw `listen to ${event} refused`
  const list = native.listeners.get(event) ?? []
  list.push(handler as (event: BridgeEvent<unknown>) => unknown)
  native.listeners.set(event, list)
  return () => undefined
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await Promise.resolve()
  if (native.failEmit) throw `emit of ${event} refused`
  native.emitted.push({ event, payload })
}

export function getCurrentWindow(): AppWindow {
  return native.window.api
}

export async function readFile(path: string): Promise<Uint8Array> {
  await Promise.resolve()
  const content = native.files.get(path)
  if (content === undefined) throw `failed to open file at path: ${path}`
  return text.encode(content)
}

// The page's own assets: the answer's bytes are the requested path, so the
// tray's image labels name the asset they came from.
class FakeXMLHttpRequest {
  status = 0
  response: ArrayBuffer | null = null
  responseType = ''
  onload: (() => void) | null = null
  onerror: (() => void) | null = null
  private url = ''
  open(_method: string, url: string): void {
    this.url = url
  }
  send(): void {
    native.assetRequests.push(this.url)
    queueMicrotask(() => {
      if (native.missingAssets.has(this.url)) {
        this.status = 404
        this.onload?.()
        return
      }
      this.status = 200
      this.response = text.encode(this.url).buffer as ArrayBuffer
      this.onload?.()
    })
  }
}

// The window as the page sees it: its viewport takes the size the native side
// was asked for (at most the screen's height) a moment after the call, as the
// engine reports it; or only when the test says, while `holdViewport` is set.
function resizeViewport(height: number): null {
  const next = Math.min(Math.round(height), native.screenHeight)
  if (native.holdViewport) native.heldViewport = next
  else queueMicrotask(() => setViewport(next))
  return null
}

function setViewport(height: number): void {
  if (window.innerHeight === height) return
  window.innerHeight = height
  window.dispatchEvent(new Event('resize'))
}

// The window starts as the window definition makes it.
const INITIAL_WINDOW_HEIGHT = 600

export function resetNative(): void {
  Object.assign(native, freshState())
  window.innerHeight = INITIAL_WINDOW_HEIGHT
}

globalThis.XMLHttpRequest = FakeXMLHttpRequest as unknown as typeof XMLHttpRequest
