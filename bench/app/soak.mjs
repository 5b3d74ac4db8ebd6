// Soak: a working day of status changes compressed into minutes, one batch
// every interval, cycling through the views (the tray icon follows each),
// with the program's memory, the page's script heap and the count of native
// images alive sampled at the start, every minute and at the end.

import { sleep } from '../../tests/e2e/lib/processes.mjs'
import { Page } from '../../tests/e2e/lib/devtools.mjs'
import { memory } from './procstat.mjs'
import { epochMs, notification } from './latency.mjs'

// One view after the other: restart pending, updates pending, installing
// (the tray animates), failed, nothing to do.
const CYCLE = [
  { type: 'reboot', status: 'pending' },
  { type: 'patch', status: 'pending' },
  { type: 'patch', status: 'in_progress' },
  { type: 'patch', status: 'failed' },
  null,
]

const ONE_PIXEL_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='

// Native images alive: every id handed out so far (a new image tells the
// highest) probed with a size request, which only a live image answers.
async function nativeImages(session) {
  const made = await session.invoke('plugin:image|from_bytes', { bytes: ONE_PIXEL_PNG })
  if (!made.ok) return { alive: NaN, created: NaN }
  const newest = made.value
  await session.invoke('plugin:resources|close', { rid: newest })
  const alive = await session.page.evaluate(`(async () => {
    let alive = 0
    for (let from = 1; from < ${newest}; from += 256) {
      const ids = Array.from({ length: Math.min(256, ${newest} - from) }, (_, k) => from + k)
      const answers = await Promise.all(ids.map((rid) => window.__e2e.invoke('plugin:image|size', { rid })))
      alive += answers.filter((a) => a.ok).length
    }
    return alive
  })()`, { timeoutMs: 120_000 })
  return { alive, created: newest - 1 }
}

// Memory first, then the page is asked over DevTools, which stays detached
// between samples: an attached client keeps the console's records alive.
async function sample(session, label, batches) {
  const mem = memory(session.pid)
  session.page = await Page.connect(session.devtoolsPort)
  try {
    const heap = await session.page.evaluate('performance.memory ? performance.memory.usedJSHeapSize : null')
    const images = await nativeImages(session)
    return { label, batches, ...mem, heapKiB: heap == null ? NaN : heap / 1024, images }
  } finally {
    session.detachPage()
  }
}

// Runs the soak on an open application session; gives the samples.
export async function soak(session, { minutes, intervalMs, onSample }) {
  await session.installPageClient()
  const samples = []
  const take = async (label, batches) => {
    const s = await sample(session, label, batches)
    samples.push(s)
    onSample?.(s)
  }
  let sent = 0
  const send = async () => {
    const view = CYCLE[sent % CYCLE.length]
    const batch = view ? [notification(`soak-${sent}`, `soak ${sent}`, view)] : []
    await session.agent.sendNotifications(batch, { waitForStreams: false })
    sent++
  }
  // Every view once before the first sample, so the start already holds what any view needs.
  await session.agent.waitForStreams()
  for (let i = 0; i < CYCLE.length; i++) {
    await send()
    await sleep(intervalMs)
  }
  session.detachPage()
  await sleep(2000)
  await take('start', sent)
  const start = epochMs()
  const end = start + minutes * 60_000
  let nextSample = start + 60_000
  let next = start
  while (epochMs() < end) {
    next += intervalMs
    await send()
    if (epochMs() >= nextSample) {
      await take(`${((epochMs() - start) / 60_000).toFixed(0)} min`, sent)
      nextSample += 60_000
    }
    const wait = next - epochMs()
    if (wait > 0) await sleep(wait)
  }
  await sleep(2000)
  await take('end', sent)
  return samples
}
