// The page's only door to the native side. Every native operation the page
// uses is here; components never talk to the transport directly.
//
// Framework operations are commands named "plugin:<plugin>|<command>", checked
// natively against the page's grants; the program's own commands (resize_window,
// dismiss_notification, ...) are plain names.

import { fromBase64, toBase64, toBytes } from './bytes'
import { call, registerCallback, unregisterCallback, windowLabel } from './transport'

export interface Event<T> {
  event: string
  id: number
  payload: T
}

export type UnlistenFn = () => void

export type MouseButton = 'Left' | 'Right' | 'Middle'
export type MouseButtonState = 'Up' | 'Down'

export interface PhysicalPosition { x: number; y: number }
export interface PhysicalSize { width: number; height: number }

// What a tray icon's press handler receives.
export interface TrayIconEvent {
  type: 'Click' | 'DoubleClick' | 'Enter' | 'Move' | 'Leave'
  id: string
  position: PhysicalPosition
  rect: { position: PhysicalPosition; size: PhysicalSize }
  button?: MouseButton
  buttonState?: MouseButtonState
}

export interface TrayIconOptions {
  id?: string
  action?: (event: TrayIconEvent) => void
  icon?: Image
  iconAsTemplate?: boolean
  tooltip?: string
  title?: string
}

// Calls a native command with JSON arguments; resolves with its JSON result,
// rejects with the native error text.
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return call<T>(cmd, args ?? {})
}

// Subscribes to a named event from any source.
export async function listen<T>(event: string, handler: (event: Event<T>) => void): Promise<UnlistenFn> {
  const callback = registerCallback((record) => handler(record as Event<T>))
  let eventId: number
  try {
    eventId = await call<number>('plugin:event|listen', { event, handler: callback })
  } catch (error) {
    unregisterCallback(callback)
    throw error
  }
  return () => {
    unregisterCallback(callback)
    call('plugin:event|unlisten', { event, eventId }).catch(() => undefined)
  }
}

// Emits a named event to every listener, native ones included.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await call('plugin:event|emit', payload === undefined ? { event } : { event, payload })
}

export class Image {
  constructor(readonly rid: number) {}
  // Decodes PNG bytes into a native image handle.
  static async fromBytes(bytes: Uint8Array | ArrayBuffer | number[]): Promise<Image> {
    const rid = await call<number>('plugin:image|from_bytes', { bytes: toBase64(toBytes(bytes)) })
    return new Image(rid)
  }
  async size(): Promise<PhysicalSize> {
    return call<PhysicalSize>('plugin:image|size', { rid: this.rid })
  }
  async rgba(): Promise<Uint8Array> {
    return fromBase64(await call<string>('plugin:image|rgba', { rid: this.rid }))
  }
  // Frees the native image.
  async close(): Promise<void> {
    await call('plugin:resources|close', { rid: this.rid })
  }
}

export class TrayIcon {
  constructor(readonly id: string) {}
  static async getById(id: string): Promise<TrayIcon | null> {
    const found = await call<{ id: string } | null>('plugin:tray|get_by_id', { id })
    return found ? new TrayIcon(found.id) : null
  }
  static async new(options: TrayIconOptions = {}): Promise<TrayIcon> {
    const { action, icon, ...rest } = options
    const handler = action ? registerCallback((event) => action(event as TrayIconEvent)) : undefined
    try {
      const created = await call<{ id: string }>('plugin:tray|new', {
        options: { ...rest, ...(icon ? { icon: icon.rid } : {}) },
        ...(handler !== undefined ? { handler } : {}),
      })
      return new TrayIcon(created.id)
    } catch (error) {
      if (handler !== undefined) unregisterCallback(handler)
      throw error
    }
  }
  // Presses go to `action` from now on. The icon outlives a page load, so a
  // new document binds its own handler to an icon it finds.
  async setAction(action: (event: TrayIconEvent) => void): Promise<void> {
    const handler = registerCallback((event) => action(event as TrayIconEvent))
    try {
      await call('plugin:tray|set_action', { id: this.id, handler })
    } catch (error) {
      unregisterCallback(handler)
      throw error
    }
  }
  static async removeById(id: string): Promise<void> {
    await call('plugin:tray|remove_by_id', { id })
  }
  async setIcon(icon: Image | null): Promise<void> {
    await call('plugin:tray|set_icon', { id: this.id, icon: icon ? icon.rid : null })
  }
  async setIconAsTemplate(asTemplate: boolean): Promise<void> {
    await call('plugin:tray|set_icon_as_template', { id: this.id, asTemplate })
  }
  async setTooltip(tooltip: string | null): Promise<void> {
    await call('plugin:tray|set_tooltip', { id: this.id, tooltip })
  }
  async setTitle(title: string | null): Promise<void> {
    await call('plugin:tray|set_title', { id: this.id, title })
  }
  async setVisible(visible: boolean): Promise<void> {
    await call('plugin:tray|set_visible', { id: this.id, visible })
  }
}

// The page's own window (label "main").
export interface AppWindow {
  readonly label: string
  isVisible(): Promise<boolean>
  isMinimized(): Promise<boolean>
  unminimize(): Promise<void>
  hide(): Promise<void>
  show(): Promise<void>
  setFocus(): Promise<void>
}

export function getCurrentWindow(): AppWindow {
  const label = windowLabel()
  const windowCall = <T>(command: string) => call<T>(`plugin:window|${command}`, { label })
  return {
    label,
    isVisible: () => windowCall<boolean>('is_visible'),
    isMinimized: () => windowCall<boolean>('is_minimized'),
    unminimize: async () => { await windowCall('unminimize') },
    hide: async () => { await windowCall('hide') },
    show: async () => { await windowCall('show') },
    setFocus: async () => { await windowCall('set_focus') },
  }
}

// Reads a file through the file-read plug-in (only inside its granted scope).
export async function readFile(path: string): Promise<Uint8Array> {
  return fromBase64(await call<string>('plugin:fs|read_file', { path }))
}

// Opens a web or mail address, or a phone number, with the desktop's handler.
export async function openUrl(url: string): Promise<void> {
  await call('plugin:shell|open', { path: url })
}
