import { invoke } from '@/bridge'

// Mirrors the page console into the native log. A failed send is shown on the
// page console only, through the saved functions, so it can never loop.

type Level = 'log' | 'error' | 'warn' | 'debug'
type ConsoleFn = (...args: unknown[]) => void

const LEVELS: readonly Level[] = ['log', 'error', 'warn', 'debug']

let installed = false
// Set while a line is handed to the bridge, so a console call made by the
// bridge itself is not sent again.
let sending = false
const saved = {} as Record<Level, ConsoleFn>

export function formatConsoleArgs(args: readonly unknown[]): string {
  return args.map(formatArg).join(' ')
}

function formatArg(value: unknown): string {
  if (typeof value === 'string') return value
  if (value instanceof Error) return `${value.name}: ${value.message}\n${value.stack ?? ''}`
  try {
    // JSON.stringify gives undefined for values without a JSON form.
    return JSON.stringify(value, null, 2) ?? ''
  } catch {
    return defaultText(value)
  }
}

// An object without a prototype has no text form of its own either, and a
// console call must never throw.
function defaultText(value: unknown): string {
  try {
    return String(value)
  } catch {
    return Object.prototype.toString.call(value)
  }
}

function send(level: Level, message: string): void {
  if (sending) return
  sending = true
  try {
    invoke('log_frontend_message', { level, message }).catch((error: unknown) => {
      saved.error('Failed to send log to backend:', error)
    })
  } catch (error) {
    saved.error('Failed to send log to backend:', error)
  } finally {
    sending = false
  }
}

export function initConsoleLogger(): void {
  if (installed) {
    saved.log('[Console Logger] Already initialized')
    return
  }
  installed = true
  for (const level of LEVELS) {
    const original = console[level].bind(console) as ConsoleFn
    saved[level] = original
    console[level] = (...args: unknown[]) => {
      send(level, formatConsoleArgs(args))
      original(...args)
    }
  }
  saved.log('[Console Logger] Frontend console logging initialized')
  send('log', 'Frontend console logging initialized')
}
