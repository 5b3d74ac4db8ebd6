// A small client of the web engine's DevTools protocol: finds the program's
// page, evaluates script in it and collects its console lines.

const WebSocket = await import('ws').then((m) => m.default, () => {
  throw new Error("the Node package 'ws' is missing: run `npm ci` in tests/e2e")
})
import { waitUntil } from './processes.mjs'

export class Page {
  constructor(ws, target) {
    this.ws = ws
    this.target = target
    this.nextId = 1
    this.pending = new Map()
    this.listeners = new Set()
    this.console = []
    this.exceptions = []
    ws.on('message', (raw) => {
      const msg = JSON.parse(raw.toString())
      if (msg.id !== undefined) {
        const entry = this.pending.get(msg.id)
        if (!entry) return
        this.pending.delete(msg.id)
        if (msg.error) entry.reject(new Error(`${entry.method}: ${msg.error.message}`))
        else entry.resolve(msg.result)
        return
      }
      if (msg.method === 'Runtime.consoleAPICalled') {
        const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description ?? a.type)).join(' ')
        this.console.push({ type: msg.params.type, text, at: Date.now() })
      } else if (msg.method === 'Runtime.exceptionThrown') {
        this.exceptions.push(msg.params.exceptionDetails)
      }
      for (const listener of this.listeners) listener(msg)
    })
    ws.on('close', () => {
      for (const entry of this.pending.values()) entry.reject(new Error('DevTools connection closed'))
      this.pending.clear()
    })
  }

  // Connects to the first page target whose URL matches, waiting for it to appear.
  static async connect(port, { urlPattern = /^app:/, timeoutMs = 20_000 } = {}) {
    const target = await waitUntil(async () => {
      const res = await fetch(`http://127.0.0.1:${port}/json/list`)
      const list = await res.json()
      return list.find((t) => t.type === 'page' && urlPattern.test(t.url) && t.webSocketDebuggerUrl)
    }, { timeoutMs, intervalMs: 100, what: `a DevTools page target on port ${port}` })
    const ws = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 })
    await new Promise((resolve, reject) => {
      ws.once('open', resolve)
      ws.once('error', reject)
    })
    const page = new Page(ws, target)
    await page.send('Runtime.enable')
    return page
  }

  send(method, params = {}) {
    const id = this.nextId++
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method })
      this.ws.send(JSON.stringify({ id, method, params }))
    })
  }

  // Evaluates an expression (awaiting a promise it returns) and gives back its value.
  async evaluate(expression, { timeoutMs = 10_000 } = {}) {
    let timer
    const result = await Promise.race([
      this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true, userGesture: true }),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`evaluation timed out: ${expression.slice(0, 120)}`)), timeoutMs)
      }),
    ]).finally(() => clearTimeout(timer))
    if (result.exceptionDetails) {
      const d = result.exceptionDetails
      throw new Error(`page threw: ${d.exception?.description ?? d.text}`)
    }
    return result.result.value
  }

  // Calls `fn` (a function, serialised) in the page with JSON arguments.
  call(fn, ...args) {
    return this.evaluate(`(${fn.toString()})(...${JSON.stringify(args)})`)
  }

  // Polls an expression until it gives a truthy value, which is returned.
  waitFor(expression, { timeoutMs = 10_000, intervalMs = 50, what } = {}) {
    return waitUntil(() => this.evaluate(expression), { timeoutMs, intervalMs, what: what ?? expression })
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' })
    return Buffer.from(data, 'base64')
  }

  close() {
    this.ws.close()
  }
}
