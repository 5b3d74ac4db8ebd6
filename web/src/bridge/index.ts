// The page's only door to the native side. Every native operation the page
// uses is here; components never talk to the transport directly.
//
// Framework operations are commands named "plugin:<plugin>|<command>", checked
// natively against the page's grants; the program's own commands (resize_window,
// dismiss_notification, ...) are plain names.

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
}

// Calls a native command with JSON arguments; resolves with its JSON result,
// rejects with the native error text.
export function invoke<T = unknown>(_cmd: string, _args?: Record<string, unknown>): Promise<T> {
  throw new Error('bridge: invoke not implemented yet')
}

// Subscribes to a named event from any source.
export function listen<T>(_event: string, _handler: (event: Event<T>) => void): Promise<UnlistenFn> {
  throw new Error('bridge: listen not implemented yet')
}

// Emits a named event to every listener, native ones included.
export function emit(_event: string, _payload?: unknown): Promise<void> {
  throw new Error('bridge: emit not implemented yet')
}

export class Image {
  constructor(readonly rid: number) {}
  // Decodes PNG bytes into a native image handle.
  static fromBytes(_bytes: Uint8Array | ArrayBuffer | number[]): Promise<Image> {
    throw new Error('bridge: Image.fromBytes not implemented yet')
  }
}

export class TrayIcon {
  constructor(readonly id: string) {}
  static getById(_id: string): Promise<TrayIcon | null> {
    throw new Error('bridge: TrayIcon.getById not implemented yet')
  }
  static new(_options?: TrayIconOptions): Promise<TrayIcon> {
    throw new Error('bridge: TrayIcon.new not implemented yet')
  }
  setIcon(_icon: Image | null): Promise<void> {
    throw new Error('bridge: TrayIcon.setIcon not implemented yet')
  }
  setIconAsTemplate(_asTemplate: boolean): Promise<void> {
    throw new Error('bridge: TrayIcon.setIconAsTemplate not implemented yet')
  }
  setTooltip(_tooltip: string | null): Promise<void> {
    throw new Error('bridge: TrayIcon.setTooltip not implemented yet')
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
  throw new Error('bridge: getCurrentWindow not implemented yet')
}

// Reads a file through the file-read plug-in (only inside its granted scope).
export function readFile(_path: string): Promise<Uint8Array> {
  throw new Error('bridge: readFile not implemented yet')
}
