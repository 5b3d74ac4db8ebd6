// The page's native calls during its start, timed: the page is loaded again
// with a script, run before the page's own, that stands between the web
// channel and its transport and stamps every call and every answer. (A reload
// finds the native side already up: the tray icon exists, forwarding runs.)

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
  // The application's page seals the engine's transport before any other
  // script runs, so the recorder stands between the transport and the web
  // channel that both pages build on it: it wraps the channel's constructor,
  // whether its script ran before this one or runs after.
  const relayed = (transport) => {
    let handler = null
    transport.onmessage = (e) => { note(e.data, false); return handler && handler(e) }
    const proxy = { send: (data) => { note(data, true); return transport.send(data) } }
    Object.defineProperty(proxy, 'onmessage', { get: () => handler, set: (f) => { handler = f } })
    return proxy
  }
  const wrapped = (Channel) => {
    if (typeof Channel !== 'function' || Channel.__bench) return Channel
    const Recorded = function (transport, ...rest) { return new Channel(relayed(transport), ...rest) }
    Recorded.prototype = Channel.prototype
    Recorded.__bench = true
    return Recorded
  }
  if (typeof window.QWebChannel === 'function') {
    window.QWebChannel = wrapped(window.QWebChannel)
  } else {
    let current
    Object.defineProperty(window, 'QWebChannel', {
      configurable: true, get: () => current, set: (f) => { current = wrapped(f) },
    })
  }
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
