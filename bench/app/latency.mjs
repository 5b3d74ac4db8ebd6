// Agent send to the page's handling of the batch, and where the time goes.
// Each batch is timed at six points on one clock (the Unix epoch in
// milliseconds; the program's log records carry microseconds):
//
//   sent       the fake agent hands it to its stream (the driver's own clock reading)
//   received   the program's log: "Notifications received from grpc" (stream reader)
//   emitting   the program's log: "Emitting notifications" (forwarder, written after the emit)
//   arrived    the page's world gets the message for the page's listener from the bridge's world
//   handled    a listener of the benchmark's, after the page's own, gets it
//   drawn      the view shows the batch's text

import { nowSeconds } from '../../tests/e2e/lib/expect.mjs'

export const epochMs = () => performance.timeOrigin + performance.now()

export const notification = (id, message, fields = {}) => ({
  id, type: 'reboot', status: 'pending', deadline: nowSeconds() + 3600, lastReminded: nowSeconds(), dnd: false,
  customMessage: message, packages: [{ name: 'Agent Core', version: '2.6.5', first_party: true }], ...fields,
})

// Batch ids of one fixed width, so that no id is a prefix of another.
const batchId = (i) => `bench-${String(i).padStart(7, '0')}`

const RECORD = /^\s*(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(\.\d+)?Z\s+\w+\s+\S+: (.*)$/gm

// Epoch milliseconds of log records whose text starts with `prefix`, by the batch id they name.
function logTimes(text, prefix) {
  const out = new Map()
  for (const m of text.matchAll(RECORD)) {
    if (!m[3].startsWith(prefix)) continue
    const id = (m[3].match(/bench-\d{7}/) ?? [])[0]
    if (id && !out.has(id)) out.set(id, Date.parse(`${m[1]}Z`) + Number(m[2] ?? 0) * 1000)
  }
  return out
}

// Stamps every message carrying a batch id as the page's world gets it from
// the bridge's world (a listener that runs before the page's own).
async function stampArrivals(page) {
  await page.evaluate(`(() => {
    if (window.__benchArrived) return true
    window.__benchArrived = {}
    addEventListener('message', (e) => {
      const at = performance.timeOrigin + performance.now()
      const d = e.data
      if (!d || d.__trelvo_bridge !== 'native' || d.kind !== 'message') return
      const id = String(d.json).match(/bench-\\d{7}/)
      if (id && !(id[0] in window.__benchArrived)) window.__benchArrived[id[0]] = at
    }, true)
    return true
  })()`)
}

// Starts watching the view for `text`; the returned function resolves with the time it showed.
async function watchDrawn(page, text) {
  const key = JSON.stringify(text)
  await page.evaluate(`(() => {
    window.__drawn = {}
    window.__drawn[${key}] = new Promise((resolve) => {
      const seen = () => [...document.querySelectorAll('.view-description p')].some((p) => p.textContent === ${key})
      const observer = new MutationObserver(() => {
        if (seen()) { observer.disconnect(); resolve(performance.timeOrigin + performance.now()) }
      })
      observer.observe(document.body, { subtree: true, childList: true, characterData: true })
    })
    return true
  })()`)
  return () => page.evaluate(`window.__drawn[${key}]`, { timeoutMs: 20_000 })
}

const SEGMENTS = [
  ['sent', 'received', 'agent and gRPC: send to the stream reader'],
  ['received', 'emitting', 'queue, focus filter, emit, logging'],
  ['emitting', 'arrived', 'the rest of the way: main thread, web channel, to the page'],
  ['arrived', 'handled', "page's listener, then the benchmark's"],
  ['handled', 'drawn', 'the view redrawn (after the reminder call)'],
]

// The program hands the page at most one batch per 250 ms and merges what
// comes sooner; batches spaced wider than that each travel alone, as a real
// agent's do.
const SPACING_MS = 300

// Sends `count` batches one after the other; gives the samples of every point.
export async function measureLatency(session, count) {
  await session.countPageEvents('notification')
  await stampArrivals(session.page)
  const samples = []
  for (let i = 0; i < count; i++) {
    const id = batchId(i)
    const text = `bench batch ${i}`
    const drawnBy = await watchDrawn(session.page, text)
    await session.agent.waitForStreams()
    if (i > 0) await new Promise((resolve) => setTimeout(resolve, SPACING_MS))
    const asked = epochMs()
    const { sentAt } = await session.agent.sendNotificationsTimed([notification(id, text)])
    const acknowledged = epochMs()
    const sent = Number.isFinite(sentAt) ? sentAt : asked
    const drawn = await drawnBy()
    const [handled, arrived] = await session.page.evaluate(
      `[window.__e2e.events.notification.at(-1).at, window.__benchArrived[${JSON.stringify(id)}]]`)
    samples.push({ id, asked, sent, acknowledged, arrived, handled, drawn })
  }
  const log = session.log()
  const received = logTimes(log, 'Notifications received from grpc')
  const emitting = logTimes(log, 'Emitting notifications')
  for (const s of samples) {
    s.received = received.get(s.id)
    s.emitting = emitting.get(s.id)
  }
  return samples
}

export function latencyFigures(samples) {
  const span = (from, to) => samples.map((s) => s[to] - s[from]).filter(Number.isFinite)
  return {
    handled: span('sent', 'handled'),
    drawn: span('sent', 'drawn'),
    agentAck: span('asked', 'acknowledged'),
    segments: SEGMENTS.map(([from, to, what]) => ({ from, to, what, values: span(from, to) })),
  }
}
