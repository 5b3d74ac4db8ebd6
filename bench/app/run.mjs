// Application benchmark: the real program and the floor (the cheapest program
// of the same stack) side by side, taking turns on one virtual display, the
// application with the fake agent. Prints figures and their ratios to the
// floor; passes or fails nothing.
//
//   node bench/app/run.mjs [options]      (bench/app/run.sh builds the floor first)
//
//   --runs N           start-ups of each program, counted (7)
//   --warmup N         start-ups of each program first, not counted (1)
//   --batches N        agent batches timed to the page (1000)
//   --idle S           seconds of idle measured per run (60); the application's
//                      window shows once (a reminder) before, as the floor's does
//   --idle-runs N      idle runs of each program (2)
//   --settle S         seconds between hiding the window and measuring (5)
//   --soak MIN         minutes of status changes, one every --soak-interval ms (off)
//   --soak-interval MS (300; the program hands the page at most one batch per 250 ms)
//   --restarts N       agent restarts timed (3)
//   --threads N        busiest threads listed per idle run (8)
//   --only LIST        sections to run: start,latency,idle,soak,restarts
//   --trace            start-up timelines of the last round (the application's log records,
//                      both pages' loading milestones, then both pages' native calls on a reload)
//   --app-env K=V,...  extra environment of the application (experiments: SPDLOG_LEVEL, GRPC_*)
//   --quick            a smoke run: 2 start-ups, 100 batches, 10 s idle once, 0.5 min soak, 1 restart
//   --floor PATH       the floor program (default: $TRELVO_FLOOR_BIN)

import { parseArgs } from 'node:util'
import { sleep } from '../../tests/e2e/lib/processes.mjs'
import { openDesktop, AppSession, FloorSession } from './programs.mjs'
import { snapshot, usage, memory } from './procstat.mjs'
import { measureLatency, latencyFigures, notification, epochMs } from './latency.mjs'
import { soak } from './soak.mjs'
import { pageCalls, printPageCalls } from './page_calls.mjs'
import { loadAverage, machine, median, quantile, mib, ms, ratio, spread, summary, table } from './stats.mjs'

const { values: opt } = parseArgs({
  options: {
    runs: { type: 'string' }, warmup: { type: 'string' }, batches: { type: 'string' }, idle: { type: 'string' },
    'idle-runs': { type: 'string' }, settle: { type: 'string' }, soak: { type: 'string' },
    'soak-interval': { type: 'string' }, restarts: { type: 'string' }, threads: { type: 'string' },
    only: { type: 'string' }, 'app-env': { type: 'string' }, trace: { type: 'boolean' }, quick: { type: 'boolean' }, floor: { type: 'string' },
  },
})
const quick = opt.quick ?? false
const num = (name, normal, smoke) => Number(opt[name] ?? (quick ? smoke : normal))
const RUNS = num('runs', 7, 2)
const WARMUP = num('warmup', 1, 0)
const BATCHES = num('batches', 1000, 100)
const IDLE_S = num('idle', 60, 10)
const IDLE_RUNS = num('idle-runs', 2, 1)
const SETTLE_S = num('settle', 5, 2)
const SOAK_MIN = num('soak', 0, 0.5)
const SOAK_INTERVAL = num('soak-interval', 300, 300)
const RESTARTS = num('restarts', 3, 1)
const THREADS = num('threads', 8, 5)
const SECTIONS = new Set((opt.only ?? 'start,latency,idle,soak,restarts').split(','))
if (opt.floor) FloorSession.binary = opt.floor

const PROGRAMS = [AppSession, FloorSession]
// Alternate which program goes first, so neither always meets a warmer machine.
const inTurn = (round) => (round % 2 ? [...PROGRAMS].reverse() : PROGRAMS)

const results = {}
const note = (text) => console.log(`  [load ${loadAverage()}] ${text}`)

async function withSession(Kind, desktop, name, options, body) {
  const session = await Kind.open(name, desktop, options)
  try {
    return await body(session)
  } finally {
    await session.close()
  }
}

const APP_ENV = Object.fromEntries((opt['app-env'] ?? '').split(',').filter(Boolean).map((kv) => [kv.split('=')[0], kv.split('=').slice(1).join('=')]))
const optionsFor = (Kind, extra = {}) => (Kind === AppSession ? { agent: { onConnect: [] }, env: APP_ENV, ...extra } : extra)

// ---- start-up

const RECORD_TIME = /^\s*(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?)Z\s+(\w+)\s+(\S+): (.*)$/gm

// Where a start-up's time went: the application's log records up to
// frontend-ready, and for both programs the page's own loading milestones
// (on the same clock: milliseconds since the program was spawned).
async function traceStartUp(session, spawnedAt, readyAt) {
  await session.waitForFrontendReady()
  console.log(`\n  start-up timeline of the ${session.label} (ms since spawn):`)
  if (session instanceof AppSession) {
    for (const m of session.log().matchAll(RECORD_TIME)) {
      const at = Date.parse(`${m[1].slice(0, 23)}Z`) + Number(`0.${m[1].split('.')[1]?.slice(3) ?? '0'}`)
      console.log(`  ${(at - spawnedAt).toFixed(1).padStart(8)}  log   ${m[2].padEnd(5)} ${m[4].slice(0, 100)}`)
      if (m[4].startsWith('Frontend ready')) break
    }
  }
  const page = await session.page.evaluate(`(() => {
    const nav = performance.getEntriesByType('navigation')[0]?.toJSON() ?? {}
    const res = performance.getEntriesByType('resource').map((r) => ({ name: r.name, start: r.startTime, end: r.responseEnd }))
    return { origin: performance.timeOrigin, nav, res }
  })()`)
  const at = (t) => (page.origin + t - spawnedAt).toFixed(1).padStart(8)
  console.log(`  ${at(0)}  page  navigation start`)
  for (const r of page.res) console.log(`  ${at(r.start)}  page  ${r.name.replace(/^app:\/\/localhost/, '')} (served in ${(r.end - r.start).toFixed(1)} ms)`)
  for (const k of ['responseEnd', 'domInteractive', 'domContentLoadedEventEnd', 'loadEventEnd']) console.log(`  ${at(page.nav[k])}  page  ${k}`)
  console.log(`  ${(readyAt - spawnedAt).toFixed(1).padStart(8)}  ready line seen`)
  const ready = session instanceof AppSession
    ? `(window.__benchCalls ?? []).some((c) => c.name === 'plugin:event|emit' && c.end !== null)`
    : `window.__appState === 'ready'`
  printPageCalls(session.label, await pageCalls(session, ready))
}

async function startUps(desktop) {
  console.log(`\n== start → page ready: ${WARMUP} warm-up and ${RUNS} counted start-ups of each, alternating`)
  const times = { application: [], floor: [] }
  for (let round = 0; round < WARMUP + RUNS; round++) {
    for (const Kind of inTurn(round)) {
      const trace = opt.trace && round === WARMUP + RUNS - 1
      await withSession(Kind, desktop, `start-${round}`, optionsFor(Kind, { waitForFrontend: false }), async (s) => {
        const spawnedAt = performance.timeOrigin + s.startedAt
        const t = await s.startUpTime()
        if (round >= WARMUP) times[s.label].push(t)
        note(`${s.label} start ${round < WARMUP ? '(warm-up) ' : ''}${ms(t)}`)
        if (trace) await traceStartUp(s, spawnedAt, spawnedAt + t)
      })
    }
  }
  results.start = times
  console.log(`application: ${summary(times.application)}`)
  console.log(`floor:       ${summary(times.floor)}`)
}

// ---- idle

async function idleRun(Kind, desktop, round) {
  return withSession(Kind, desktop, `idle-${round}`, optionsFor(Kind), async (s) => {
    if (Kind === AppSession) {
      // As the floor does at start, the window shows once (a reminder), then
      // the agent's state turns empty: nothing animates.
      await s.agent.sendNotifications([notification('idle-0', 'idle')])
      await s.waitForWindow(true, 20_000)
      await s.agent.sendNotifications([])
      await s.waitForHeading('No Action Required')
    }
    const hidden = await s.hideWindow()
    s.detachPage()
    await sleep(SETTLE_S * 1000)
    const before = snapshot(s.pid)
    await sleep(IDLE_S * 1000)
    const u = usage(before, snapshot(s.pid))
    const mem = memory(s.pid)
    note(`${s.label}: ${(100 * u.cpuShare).toFixed(3)} % of a core, ${u.wakeups.toFixed(1)} wake-ups/s over ${u.wall.toFixed(1)} s` +
      `${hidden ? '' : ' (WINDOW STILL SHOWN)'}; PSS ${mib(mem.pss)}, USS ${mib(mem.uss)}`)
    const line = (t) => `      ${t.name.padEnd(40)} ${String(t.threads).padStart(2)} thr  ${(t.switches / u.wall).toFixed(2).padStart(7)} wake-ups/s  ${(1000 * t.cpu).toFixed(1).padStart(7)} ms CPU`
    console.log('    by thread name:')
    for (const t of u.threads.slice(0, THREADS)) console.log(line(t))
    console.log('    busiest threads:')
    for (const t of u.tasks.slice(0, THREADS)) console.log(line(t))
    console.log(`      memory: ${mem.parts.map((p) => `${p.name} ${mib(p.pss)} (USS ${mib(p.uss)})`).join(', ')}`)
    return { ...u, mem }
  })
}

async function idle(desktop) {
  console.log(`\n== idle: ${IDLE_RUNS} run(s) of each, ${IDLE_S} s after a ${SETTLE_S} s settle, window hidden, DevTools detached`)
  const runs = { application: [], floor: [] }
  for (let round = 0; round < IDLE_RUNS; round++) {
    for (const Kind of inTurn(round)) runs[Kind === AppSession ? 'application' : 'floor'].push(await idleRun(Kind, desktop, round))
  }
  results.idle = runs
}

// ---- latency

async function latency(desktop) {
  console.log(`\n== agent send → page: ${BATCHES} batches, one after the other (the first, which shows the window, not counted)`)
  await withSession(AppSession, desktop, 'latency', optionsFor(AppSession), async (s) => {
    const samples = (await measureLatency(s, BATCHES + 1)).slice(1)
    const f = latencyFigures(samples)
    results.latency = f
    console.log(`agent send → "notification" handled by the page: ${summary(f.handled)}`)
    console.log(`agent send → view drawn:                         ${summary(f.drawn)}`)
    console.log(`asked → fake agent acknowledged (harness):      ${summary(f.agentAck)}`)
    console.log('where the time goes (each segment on its own):')
    for (const seg of f.segments) console.log(`  ${`${seg.from} → ${seg.to}`.padEnd(22)} ${summary(seg.values)}  — ${seg.what}`)
  })
}

// ---- soak

async function soakRun(desktop) {
  console.log(`\n== soak: ${SOAK_MIN} min, a status change every ${SOAK_INTERVAL} ms`)
  await withSession(AppSession, desktop, 'soak', optionsFor(AppSession), async (s) => {
    const samples = await soak(s, {
      minutes: SOAK_MIN, intervalMs: SOAK_INTERVAL,
      onSample: (x) => note(`${x.label.padEnd(6)} after ${x.batches} batches: PSS ${mib(x.pss)}, USS ${mib(x.uss)}, ` +
        `page heap ${mib(x.heapKiB)}, native images alive ${x.images.alive} of ${x.images.created} made\n` +
        `      USS by process: ${x.parts.map((p) => `${p.name} ${mib(p.uss)}`).join(', ')}`),
    })
    results.soak = samples
  })
}

// ---- agent restarts

async function restarts(desktop) {
  console.log(`\n== agent restarts: ${RESTARTS}`)
  await withSession(AppSession, desktop, 'restarts', optionsFor(AppSession), async (s) => {
    const streams = []
    const batches = []
    for (let i = 0; i < RESTARTS; i++) {
      await s.agent.stop()
      await sleep(2000)
      const t0 = epochMs()
      await s.agent.restart()
      await s.agent.waitForStreams({ timeoutMs: 30_000 })
      streams.push(epochMs() - t0)
      const text = `after restart ${i}`
      await s.agent.sendNotifications([notification(`restart-${i}`, text)], { waitForStreams: false })
      await s.page.waitFor(`[...document.querySelectorAll('.view-description p')].some((p) => p.textContent === ${JSON.stringify(text)})`,
        { timeoutMs: 20_000, intervalMs: 5 })
      batches.push(epochMs() - t0)
    }
    console.log(`agent restart → streams open again:        ${summary(streams)}`)
    console.log(`agent restart → a new batch shown by page: ${summary(batches)}`)
  })
}

// ---- the table

function report() {
  const rows = [['figure', 'application', 'floor', 'ratio']]
  if (results.idle) {
    const cpu = (k) => results.idle[k].map((r) => 100 * r.cpuShare)
    const wake = (k) => results.idle[k].map((r) => r.wakeups)
    const [ca, cf] = [median(cpu('application')), median(cpu('floor'))]
    rows.push([`idle CPU over ${IDLE_S} s, agent connected, window hidden (median of ${IDLE_RUNS})`,
      `${ca.toFixed(3)} %`, `${cf.toFixed(3)} %`, ratio(ca, cf)])
    const [wa, wf] = [median(wake('application')), median(wake('floor'))]
    rows.push(['idle wake-ups per second, whole process tree', wa.toFixed(1), wf.toFixed(1), ratio(wa, wf)])
    for (const k of ['pss', 'uss']) {
      const [a, f] = ['application', 'floor'].map((p) => median(results.idle[p].map((r) => r.mem[k])))
      rows.push([`${k.toUpperCase()} of the whole process tree, idle`, mib(a), mib(f), ratio(a, f)])
    }
  }
  if (results.start) {
    const [a, f] = [median(results.start.application), median(results.start.floor)]
    rows.push([`start → frontend-ready (median of ${RUNS})`, ms(a), ms(f), ratio(a, f)])
  }
  if (results.latency) {
    const h = results.latency.handled
    rows.push([`agent send → "notification" handled by the page, median / p99 (${h.length} batches)`,
      `${ms(median(h))} / ${ms(quantile(h, 0.99))}`, '—', '—'])
  }
  if (results.soak?.length) {
    const [first, last] = [results.soak[0], results.soak.at(-1)]
    rows.push([`soak ${SOAK_MIN} min (${last.batches - first.batches} changes): PSS start → end`, `${mib(first.pss)} → ${mib(last.pss)}`, '—', ratio(last.pss, first.pss)])
    rows.push(['soak: USS start → end', `${mib(first.uss)} → ${mib(last.uss)}`, '—', ratio(last.uss, first.uss)])
    rows.push(['soak: native images alive start → end', `${first.images.alive} → ${last.images.alive}`, '—', '—'])
  }
  console.log(`\n== summary (load average now ${loadAverage()}; the ratio is application / floor)\n`)
  console.log(table(rows))
  if (results.idle) {
    for (const p of ['application', 'floor']) {
      console.log(`idle runs, ${p}: CPU %${spread(results.idle[p].map((r) => 100 * r.cpuShare))}; wake-ups/s${spread(results.idle[p].map((r) => r.wakeups))}`)
    }
  }
  if (results.start) for (const p of ['application', 'floor']) console.log(`start-ups, ${p}: ms${spread(results.start[p])}`)
}

console.log(`machine: ${machine()}`)
console.log(`load average at start: ${loadAverage()}; floor: ${FloorSession.binary}`)
const { desktop, close } = await openDesktop()
try {
  if (SECTIONS.has('start')) await startUps(desktop)
  if (SECTIONS.has('idle')) await idle(desktop)
  if (SECTIONS.has('latency')) await latency(desktop)
  if (SECTIONS.has('soak') && SOAK_MIN > 0) await soakRun(desktop)
  if (SECTIONS.has('restarts') && RESTARTS > 0) await restarts(desktop)
} finally {
  await close()
}
report()
