// The page's native calls during its start, timed: the page is loaded again
// with a script, run before the page's own, that stamps every call and every
// answer: the application's page hands its calls to the bridge's own script
// world as window messages, which this script hears; the floor's page talks
// to the web channel's transport, which it wraps. (A reload finds the native
// side already up: the tray icon exists, forwarding runs.)

const RECORDER = `(() => {
  const calls = (window.__benchCalls = [])
  const byId = new Map()
  const now = () => performance.now()
  const note = (json, sent) => {
    let m
    try { m = JSON.parse(json) } catch { return }
    if (sent && m.type === 6 && Array.isArray(m.args)) {
      // The application's transport: call(id, name, args); the floor's: invoke(id, cmd, args) or emitFromPage(name, json).
      const [id, name] = typeof m.args[0] === 'number' ? m.args : [null, m.args[0]]
      const entry = { name: String(name), start: now(), end: null }
      calls.push(entry)
      if (id !== null) byId.set(id, entry)
    } else if (!sent && m.type === 1 && Array.isArray(m.args)) {
      let id = typeof m.args[0] === 'number' ? m.args[0] : null
      if (id === null && typeof m.args[0] === 'string') {
        try { const inner = JSON.parse(m.args[0]); if (inner.kind === 'answer') id = inner.id } catch {}
      }
      const entry = byId.get(id)
      if (entry && entry.end === null) entry.end = now()
    }
  }
  // The application's calls and answers between the page's world and the bridge's.
  addEventListener('message', (e) => {
    const d = e.data
    if (!d || typeof d !== 'object' || !d.__trelvo_bridge) return
    if (d.kind === 'call') {
      const entry = { name: String(d.name), start: now(), end: null }
      calls.push(entry)
      byId.set(d.id, entry)
    } else if (d.kind === 'message') {
      note(JSON.stringify({ type: 1, args: [d.json] }), false)
    }
  })
  // The floor's page keeps the engine's transport object and looks up its
  // send and onmessage at each use, so wrapping them there sees every
  // message, whenever the page opens its channel.
  let tries = 0
  const install = () => {
    const transport = window.qt && window.qt.webChannelTransport
    if (!transport) { if (++tries < 2000) setTimeout(install, 1); return }
    const send = transport.send.bind(transport)
    transport.send = (data) => { note(data, true); return send(data) }
    let handler = transport.onmessage
    const relay = (e) => { note(e.data, false); return handler && handler(e) }
    Object.defineProperty(transport, 'onmessage', { configurable: true, get: () => relay, set: (f) => { handler = f } })
  }
  install()
})()`

// Reloads the page with the recorder; gives its calls (ms since navigation start) once `ready` (an expression) holds.
export async function pageCalls(session, ready, { settleMs = 500 } = {}) {
  await session.page.send('Page.enable')
  const { identifier } = await session.page.send('Page.addScriptToEvaluateOnNewDocument', { source: RECORDER })
  await session.page.send('Page.reload', { ignoreCache: true })
  await new Promise((resolve) => setTimeout(resolve, 300))
  await session.page.waitFor(ready, { timeoutMs: 30_000 })
  await new Promise((resolve) => setTimeout(resolve, settleMs))
  await session.page.send('Page.removeScriptToEvaluateOnNewDocument', { identifier })
  return session.page.evaluate(`(() => {
    const nav = performance.getEntriesByType('navigation')[0]
    return { calls: window.__benchCalls ?? [], domContentLoaded: nav?.domContentLoadedEventEnd ?? null }
  })()`)
}

export function printPageCalls(label, { calls, domContentLoaded }) {
  console.log(`  native calls of the ${label}'s page after a reload (ms since navigation start; DOMContentLoaded ended at ${domContentLoaded?.toFixed(1)}):`)
  for (const c of calls) {
    const took = c.end === null ? 'no answer' : `${(c.end - c.start).toFixed(1)} ms`
    console.log(`    ${c.start.toFixed(1).padStart(8)}  ${c.name.padEnd(40)} ${took}`)
  }
}
