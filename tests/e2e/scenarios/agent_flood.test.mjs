// An agent that floods the link: 40,000 batches, at most 2,000 a second. The
// page and the window keep answering all the while, the program's memory
// stays bounded, and the page ends on the agent's last batch.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import { Session, waitUntil } from '../lib/session.mjs'

const RATE = 2000
const SECONDS = 20
// The page answers all the while: never this long without an answer, flood
// or not, on however busy a machine.
const LONGEST_SILENCE_MS = 5000

let session
before(async () => {
  session = await Session.open('agent_flood', { agent: { onConnect: [] } })
})
after(async () => { await session?.close() })

function children(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number)
  } catch {
    return []
  }
}

// Memory of the program and every process it started (the web engine's), in
// MiB, in all and by process: proportional set sizes, so that a child just
// forked (the appearance query's tool) does not count the program twice.
function treeRss(pid) {
  const by = {}
  let kib = 0
  for (const p of [pid, ...children(pid).flatMap((c) => [c, ...children(c)])]) {
    try {
      const m = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)
      const cmd = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').split('\0').find((a) => a.startsWith('--type=')) ?? 'program'
      if (m) { kib += Number(m[1]); by[`${p} ${cmd}`] = Math.round(Number(m[1]) / 1024) }
    } catch { /* ended meanwhile */ }
  }
  return { total: kib / 1024, by }
}
const treeRssMiB = (pid) => treeRss(pid).total

// Starts a loop in the page that times a round trip to the native side every
// 100 ms, alternating a command that runs on the main thread and one that
// runs as a task, until told to stop; each answer with when it came.
async function startRoundTrips() {
  await session.installPageClient()
  await session.page.evaluate(`(() => {
    const { invoke } = window.__e2e
    const times = []
    let running = true
    const loop = async () => {
      for (let i = 0; running; i++) {
        const started = performance.now()
        const answer = await invoke(i % 2 ? 'plugin:window|is_visible' : 'get_demo_mode', i % 2 ? { label: 'main' } : {})
        if (!answer.ok) throw new Error('round trip failed: ' + answer.error)
        times.push({ ms: performance.now() - started, at: Date.now() })
        await new Promise((resolve) => setTimeout(resolve, 100))
      }
    }
    window.__roundTrips = { times, done: loop(), stop: () => { running = false } }
    return true
  })()`)
}

async function stopRoundTrips() {
  return session.page.evaluate(`(async () => {
    window.__roundTrips.stop()
    await window.__roundTrips.done
    return window.__roundTrips.times
  })()`, { timeoutMs: 30_000 })
}

test('a flood leaves the page answering, memory bounded, and the last batch shown', { timeout: 180_000 }, async (t) => {
  const pid = session.program.pid
  const { total: before, by: beforeBy } = treeRss(pid)
  await session.countPageEvents('notification')
  await startRoundTrips()
  await session.agent.flood({ rate: RATE, seconds: SECONDS })
  const floodStarted = Date.now()

  let peak = before
  let peakBy = {}
  let halfway = null  // the peak over the first half of the flood
  const status = await waitUntil(async () => {
    const now = treeRss(pid)
    if (now.total > peak) { peak = now.total; peakBy = now.by }
    const s = await session.agent.floodStatus()
    if (halfway === null && s.sent >= RATE * SECONDS / 2) halfway = peak
    return s.done ? s : null
  }, { timeoutMs: (SECONDS + 120) * 1000, intervalMs: 250, what: 'the flood to end' })
  const floodEnded = Date.now()
  assert.equal(status.sent, RATE * SECONDS, 'the agent did not send the whole flood')

  // The last batch is what the page shows, soon after the flood.
  const last = `flood ${status.sent}`
  let shown
  await waitUntil(async () => (shown = await session.pageState()).description.includes(last), {
    timeoutMs: 10_000, what: `the page to show "${last}"`,
  }).catch(async (err) => {
    const events = await session.pageEvents('notification')
    throw new Error(`${err.message}; the page shows ${JSON.stringify(shown)}; ${events.length} events, the last ${JSON.stringify(events.at(-1))}`)
  })
  const times = await stopRoundTrips()
  peak = Math.max(peak, treeRssMiB(pid))

  t.diagnostic(`PSS by process before: ${JSON.stringify(beforeBy)}; at the peak: ${JSON.stringify(peakBy)}`)
  const sorted = times.map((x) => x.ms).sort((a, b) => a - b)
  const p95 = sorted[Math.floor(sorted.length * 0.95)]
  t.diagnostic(`${times.length} round trips in ${((floodEnded - floodStarted) / 1000).toFixed(1)} s of flood: median ${sorted[sorted.length >> 1].toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms; memory ${before.toFixed(0)} → ${halfway.toFixed(0)} halfway → peak ${peak.toFixed(0)} MiB`)
  // Answers all through the flood, from its start to its end: how many
  // depends on the machine, that none is held up behind the flood does not.
  const answered = [floodStarted, ...times.map((x) => x.at).filter((at) => at > floodStarted && at < floodEnded), floodEnded]
  const silences = answered.slice(1).map((at, i) => at - answered[i])
  const longest = Math.max(...silences)
  assert.ok(longest < LONGEST_SILENCE_MS, `the page gave no answer for ${longest} ms during the flood`)
  assert.ok(sorted.at(-1) < LONGEST_SILENCE_MS, `a round trip took ${sorted.at(-1).toFixed(1)} ms`)
  // Memory settles: what a flood costs is held once, not per batch.
  assert.ok(peak - before < 200, `the program grew by ${(peak - before).toFixed(0)} MiB`)
  assert.ok(peak - halfway < 60, `the program grew by ${(peak - halfway).toFixed(0)} MiB in the flood's second half`)

  // Not a record per batch: the log of the flood is bounded.
  const batches = session.log().split('\n').filter((line) => line.includes('Notifications received from grpc')).length
  assert.ok(batches < status.sent / 10, `${batches} batches were logged one by one`)
})
