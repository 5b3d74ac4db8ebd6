// The wire to the native side: one web-channel object whose `call` carries
// every command and whose `message` signal brings back every answer and every
// callback (events, tray presses) as JSON text, so key order survives.

interface NativeTransport {
  call(id: number, name: string, args: string): void
  message: { connect(listener: (json: string) => void): void }
}

// Injected by the native side before any page script runs.
interface NativeBootstrap {
  readonly label: string
  connect(): Promise<NativeTransport>
}

declare global {
  interface Window {
    __TRELVO__?: NativeBootstrap
  }
}

type Answer =
  | { kind: 'answer'; id: number; ok: true; value: unknown }
  | { kind: 'answer'; id: number; ok: false; error: string }
type Callback = { kind: 'callback'; handler: number; payload: unknown }

interface Pending {
  resolve: (value: unknown) => void
  reject: (reason: unknown) => void
}

const pending = new Map<number, Pending>()
const callbacks = new Map<number, (payload: unknown) => void>()
let nextCallId = 1
let nextCallbackId = 1
let connection: Promise<NativeTransport> | null = null

function onMessage(json: string): void {
  let message: Answer | Callback
  try {
    message = JSON.parse(json)
  } catch {
    return
  }
  if (message.kind === 'answer') {
    const waiting = pending.get(message.id)
    if (!waiting) return
    pending.delete(message.id)
    if (message.ok) waiting.resolve(message.value)
    else waiting.reject(message.error)
  } else if (message.kind === 'callback') {
    callbacks.get(message.handler)?.(message.payload)
  }
}

// The channel opens asynchronously; every call waits for it.
function connect(): Promise<NativeTransport> {
  if (connection) return connection
  const bootstrap = typeof window === 'undefined' ? undefined : window.__TRELVO__
  if (!bootstrap) return Promise.reject(new Error('the native bridge is not available'))
  connection = bootstrap.connect().then((transport) => {
    transport.message.connect(onMessage)
    return transport
  })
  connection.catch(() => {
    connection = null
  })
  return connection
}

// Sends one command; resolves with its JSON result, rejects with the native error text.
export async function call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const transport = await connect()
  return new Promise<T>((resolve, reject) => {
    const id = nextCallId++
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject })
    try {
      transport.call(id, name, JSON.stringify(args))
    } catch (error) {
      // A call the channel refuses to carry (too large) rejects like a native error, with its text.
      pending.delete(id)
      reject(error instanceof Error ? error.message : String(error))
    }
  })
}

// Registers a function the native side can call back by the returned id.
export function registerCallback(callback: (payload: unknown) => void): number {
  const id = nextCallbackId++
  callbacks.set(id, callback)
  return id
}

export function unregisterCallback(id: number): void {
  callbacks.delete(id)
}

// The label of the window this page is shown in.
export function windowLabel(): string {
  return (typeof window !== 'undefined' && window.__TRELVO__?.label) || 'main'
}
