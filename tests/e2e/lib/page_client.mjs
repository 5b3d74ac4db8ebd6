// The test's own client of the page's native transport, and what it asks
// through it; mixed into Session (session.mjs), whose `page` it uses.

export const PageClient = {
  // Installs, once per page load, a second client of the page's native
  // transport: calls and event subscriptions of the test's own, with ids far
  // from the page's so that neither side takes the other's answers.
  async installPageClient() {
    await this.page.evaluate(`(() => {
      if (window.__e2e) return true
      const pending = new Map()
      const handlers = new Map()
      let nextId = 1e9
      const transport = window.__TRELVO__.connect().then((t) => {
        t.message.connect((json) => {
          const m = JSON.parse(json)
          if (m.kind === 'answer' && pending.has(m.id)) {
            pending.get(m.id)(m)
            pending.delete(m.id)
          } else if (m.kind === 'callback' && handlers.has(m.handler)) {
            handlers.get(m.handler)(m.payload)
          }
        })
        return t
      })
      const invokeText = async (name, text) => {
        const t = await transport
        const id = nextId++
        return new Promise((resolve) => {
          pending.set(id, (m) => resolve(m.ok ? { ok: true, value: m.value } : { ok: false, error: m.error }))
          t.call(id, name, text)
        })
      }
      const invoke = (name, args) => invokeText(name, JSON.stringify(args ?? {}))
      const events = {}
      const record = async (event) => {
        if (events[event]) return true
        events[event] = []
        const handler = nextId++
        handlers.set(handler, (payload) => events[event].push({ at: performance.timeOrigin + performance.now(), payload }))
        const answer = await invoke('plugin:event|listen', { event, handler })
        if (!answer.ok) throw new Error('listen failed: ' + answer.error)
        return true
      }
      window.__e2e = { invoke, invokeText, record, events }
      return true
    })()`)
  },

  // Calls a command through the page's transport as the page would.
  async invoke(name, args = {}) {
    await this.installPageClient()
    return this.page.evaluate(`window.__e2e.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`)
  },

  // The same with the argument text as given (`expression`: JS giving the text,
  // evaluated in the page).
  async invokeText(name, expression) {
    await this.installPageClient()
    return this.page.evaluate(`window.__e2e.invokeText(${JSON.stringify(name)}, ${expression})`)
  },

  // From now on, records every delivery of `event` to the page.
  async countPageEvents(event) {
    await this.installPageClient()
    await this.page.evaluate(`window.__e2e.record(${JSON.stringify(event)})`)
  },

  async pageEvents(event) {
    return this.page.evaluate(`(window.__e2e.events[${JSON.stringify(event)}] ?? []).map((e) => e.payload)`)
  },

  // How many images the program holds, and how many it ever decoded. Image
  // ids are handed out in sequence from 1, so a fresh image's id counts every
  // image made before it, and each earlier id that still has a size is an
  // image not closed yet.
  async images() {
    await this.installPageClient()
    return this.page.evaluate(`(async () => {
      const { invoke } = window.__e2e
      const onePixel = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='
      const probe = await invoke('plugin:image|from_bytes', { bytes: onePixel })
      if (!probe.ok) throw new Error('decoding the probe image failed: ' + probe.error)
      const closed = await invoke('plugin:resources|close', { rid: probe.value })
      if (!closed.ok) throw new Error('closing the probe image failed: ' + closed.error)
      const ids = Array.from({ length: probe.value - 1 }, (_, i) => i + 1)
      const sizes = await Promise.all(ids.map((rid) => invoke('plugin:image|size', { rid })))
      return { held: sizes.filter((s) => s.ok).length, decoded: ids.length }
    })()`, { timeoutMs: 30_000 })
  },
}
