// Application benchmark: the real program on a virtual display with the fake
// agent. Prints figures; passes or fails nothing.
//
//   node bench/app/run.mjs [--runs N] [--batches N] [--idle SECONDS] [--restarts N]
//
// Figures: start to "frontend-ready"; agent send to the page's handling of the
// batch (event delivered to the page, and view drawn); CPU time over an idle
// period with the agent connected; memory (sum of PSS) of all the program's
// processes; recovery after an agent restart.

import os from 'node:os'
import fs from 'node:fs'
import { Session, FRONTEND_READY_LOG } from '../../tests/e2e/lib/session.mjs'
import { sleep } from '../../tests/e2e/lib/processes.mjs'
import { nowSeconds } from '../../tests/e2e/lib/expect.mjs'
import { cpuSeconds, processName, pssKiB } from './procstat.mjs'

const args = Object.fromEntries(process.argv.slice(2).join(' ').split('--').filter(Boolean).map((a) => a.trim().split(/\s+/)))
const RUNS = Number(args.runs ?? 5)
const BATCHES = Number(args.batches ?? 300)
const IDLE_S = Number(args.idle ?? 60)
const RESTARTS = Number(args.restarts ?? 5)

const now = () => performance.timeOrigin + performance.now()
const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b)
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))]
}
const ms = (v) => `${v.toFixed(1)} ms`
const summary = (values) => `median ${ms(quantile(values, 0.5))}, p99 ${ms(quantile(values, 0.99))}, min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))} (n=${values.length})`

function machine() {
  const cpu = (fs.readFileSync('/proc/cpuinfo', 'utf8').match(/model name\s*:\s*(.*)/) ?? [])[1] ?? os.cpus()[0]?.model
  return `${os.cpus().length} CPUs (nproc ${os.availableParallelism?.() ?? os.cpus().length}), ${cpu}, ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB memory, ${os.type()} ${os.release()}`
}

const notification = (id, message) => ({
  id, type: 'reboot', status: 'pending', deadline: nowSeconds() + 3600, lastReminded: nowSeconds(), dnd: false,
  customMessage: message, packages: [{ name: 'Agent Core', version: '2.6.5', first_party: true }],
})

async function startUpTimes() {
  const times = []
  for (let i = 0; i < RUNS; i++) {
    const session = await Session.open(`bench-start-${i}`, { agent: { onConnect: [] }, waitForFrontend: false, keepLogs: false })
    try {
      await session.program.waitForOutput(FRONTEND_READY_LOG, { timeoutMs: 60_000 })
      times.push(now() - (performance.timeOrigin + session.startedAt))
    } finally {
      await session.close()
    }
  }
  return times
}

// Starts watching the page for the description to show `text`; the returned
// function resolves with the time it showed. The watch is in place before the
// batch is sent.
async function watchDrawn(session, text) {
  const key = JSON.stringify(text)
  await session.page.evaluate(`(() => {
    window.__drawn ??= {}
    window.__drawn[${key}] = new Promise((resolve) => {
      const seen = () => [...document.querySelectorAll('.view-description p')].some((p) => p.textContent === ${key})
      const observer = new MutationObserver(() => {
        if (seen()) { observer.disconnect(); resolve(performance.timeOrigin + performance.now()) }
      })
      observer.observe(document.body, { subtree: true, childList: true, characterData: true })
    })
    return true
  })()`)
  return () => session.page.evaluate(`window.__drawn[${key}]`, { timeoutMs: 20_000 })
}

async function latencies(session) {
  await session.countPageEvents('notification')
  const delivered = []
  const drawn = []
  for (let i = 0; i < BATCHES; i++) {
    const text = `bench batch ${i}`
    const drawnBy = await watchDrawn(session, text)
    await session.agent.waitForStreams()
    const sentAt = now()
    await session.agent.sendNotifications([notification(`bench-${i}`, text)], { waitForStreams: false })
    const drawnTime = await drawnBy()
    const events = await session.page.evaluate(`window.__e2e.events.notification.slice(-1).map((e) => e.at)`)
    delivered.push(events[0] - sentAt)
    drawn.push(drawnTime - sentAt)
  }
  return { delivered, drawn }
}

async function idleCpu(session) {
  // Back to a still view with the window hidden: nothing animates.
  await session.agent.sendNotifications([])
  await session.waitForHeading('No Action Required')
  await session.x.click(100, 900)
  await sleep(3000)
  const before = cpuSeconds(session.program.pid)
  const t0 = now()
  await sleep(IDLE_S * 1000)
  const after = cpuSeconds(session.program.pid)
  const wall = (now() - t0) / 1000
  let used = 0
  const parts = []
  for (const [pid, t] of after) {
    const delta = t - (before.get(pid) ?? 0)
    used += delta
    parts.push({ pid, name: processName(pid), seconds: delta })
  }
  return { used, wall, parts }
}

async function recoveries(session) {
  const streams = []
  const batches = []
  for (let i = 0; i < RESTARTS; i++) {
    await session.agent.stop()
    await sleep(2000)
    const t0 = now()
    await session.agent.restart()
    await session.agent.waitForStreams({ timeoutMs: 30_000 })
    streams.push(now() - t0)
    const text = `after restart ${i}`
    const shown = await watchDrawn(session, text)
    await session.agent.sendNotifications([notification(`restart-${i}`, text)], { waitForStreams: false })
    await shown()
    batches.push(now() - t0)
  }
  return { streams, batches }
}

console.log(`machine: ${machine()}`)
const startTimes = await startUpTimes()
console.log(`start to "frontend-ready": ${summary(startTimes)}`)

const session = await Session.open('bench', { agent: { onConnect: [] }, keepLogs: false })
try {
  const lat = await latencies(session)
  console.log(`agent send -> "notification" delivered to the page: ${summary(lat.delivered)}`)
  console.log(`agent send -> view drawn by the page's handler: ${summary(lat.drawn)}`)
  const cpu = await idleCpu(session)
  console.log(`CPU time over ${cpu.wall.toFixed(1)} s idle (agent connected, window hidden): ${cpu.used.toFixed(2)} s (${(100 * cpu.used / cpu.wall).toFixed(2)} % of one CPU)`)
  for (const p of cpu.parts) console.log(`  ${p.name} (${p.pid}): ${p.seconds.toFixed(2)} s`)
  const mem = pssKiB(session.program.pid)
  console.log(`memory, sum of PSS over ${mem.parts.length} processes: ${(mem.total / 1024).toFixed(1)} MiB`)
  for (const p of mem.parts) console.log(`  ${p.name} (${p.pid}): ${(p.kib / 1024).toFixed(1)} MiB`)
  const rec = await recoveries(session)
  console.log(`agent restart -> streams open again: ${summary(rec.streams)}`)
  console.log(`agent restart -> a new batch drawn by the page: ${summary(rec.batches)}`)
} finally {
  await session.close()
}
