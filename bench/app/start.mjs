// Start-up only, built for a loaded machine: many rounds, in each of which
// every program starts once (the order turned round by round), and the
// application's time is read against the floor's of the same round. A paired
// ratio follows the machine's load from round to round, which the ratio of two
// medians taken minutes apart does not.
//
//   node bench/app/start.mjs [options]       (bench/app/start.sh builds the floor first)
//
//   --rounds N      counted rounds (25)
//   --warmup N      rounds first, not counted (2)
//   --compare PATH  another build of the program, started in each round too ("other")
//   --cpus LIST     every program started under `taskset -c LIST` (e.g. 2-5)
//   --wrap CMD      every program started under CMD (space-separated words, %p for the program's label, %n for the round's name; e.g. a tracer)
//   --floor PATH    the floor program (default: $TRELVO_FLOOR_BIN)

import path from 'node:path'
import { parseArgs } from 'node:util'
import { start } from '../../tests/e2e/lib/processes.mjs'
import { PROGRAM } from '../../tests/e2e/lib/paths.mjs'
import { freePort } from '../../tests/e2e/lib/session.mjs'
import { openDesktop, AppSession, FloorSession } from './programs.mjs'
import { loadAverage, machine, median, quantile, ms } from './stats.mjs'

const { values: opt } = parseArgs({
  options: {
    rounds: { type: 'string' }, warmup: { type: 'string' }, compare: { type: 'string' },
    cpus: { type: 'string' }, wrap: { type: 'string' }, floor: { type: 'string' },
  },
})
const ROUNDS = Number(opt.rounds ?? 25)
const WARMUP = Number(opt.warmup ?? 2)
if (opt.floor) FloorSession.binary = opt.floor

// The program, or the floor, started through taskset or a wrapper when asked.
function spawn(session, name, binary, extraEnv) {
  const words = [...(opt.cpus ? ['taskset', '-c', opt.cpus] : []), ...(opt.wrap?.split(' ').filter(Boolean).map((w) => w.replaceAll('%p', session.label).replaceAll('%n', session.name)) ?? []), binary]
  const [command, ...args] = words
  session.startedAt = performance.now()
  session.program = start(name, command, args, {
    env: session.programEnv(extraEnv), cwd: session.dir, logFile: path.join(session.dir, `${name}.out`),
  })
}

function appKind(label, binary) {
  return class extends AppSession {
    get label() { return label }
    async startProgram(extraEnv = {}) {
      this.devtoolsPort = await freePort()
      this.mainWindowId = null
      spawn(this, 'trelvo', binary, extraEnv)
    }
  }
}

class Floor extends FloorSession {
  async startProgram(extraEnv = {}) {
    this.devtoolsPort = await freePort()
    spawn(this, 'floor', FloorSession.binary, extraEnv)
  }
}

const kinds = [appKind('application', PROGRAM), Floor]
if (opt.compare) kinds.splice(1, 0, appKind('other', opt.compare))

// Round r starts with program r mod n and goes forwards or backwards by turns,
// so no program always follows the same one.
function order(round) {
  const n = kinds.length
  const turned = kinds.map((_, i) => kinds[(round + i) % n])
  return Math.floor(round / n) % 2 ? turned.reverse() : turned
}

// Records of the application's log that mark its start-up's stages.
const STAGES = [
  ['logging', 'Logging initialized'],
  ['engine', 'Sandboxing disabled'],
  ['app ready', 'App is ready'],
  ['renderer', 'runs in renderer process'],
  ['page logs', '[FRONTEND]'],
  ['frontend-ready', 'Frontend ready'],
]
const RECORD = /^\s*(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+)Z\s+\w+\s+\S+: (.*)$/gm

// Milliseconds from spawn to the first record of each stage.
function stagesOf(session) {
  const spawnedAt = performance.timeOrigin + session.startedAt
  const found = {}
  for (const m of session.log().matchAll(RECORD)) {
    const stage = STAGES.find(([name, text]) => found[name] === undefined && m[2].includes(text))
    if (stage) found[stage[0]] = Date.parse(`${m[1].slice(0, 23)}Z`) - spawnedAt
  }
  return found
}

async function startOnce(Kind, desktop, name) {
  const isApp = Kind !== Floor
  const session = await Kind.open(name, desktop, isApp ? { agent: { onConnect: [] }, waitForFrontend: false } : { waitForFrontend: false })
  try {
    const ms = await session.startUpTime()
    return { label: session.label, ms, stages: isApp ? stagesOf(session) : null }
  } finally {
    await session.close()
  }
}

// Median, quartiles and extremes, of times (ms) or of ratios (plain numbers).
function figures(values, unit) {
  const q = (p) => unit(quantile(values, p))
  return `median ${unit(median(values))}, quartiles ${q(0.25)} – ${q(0.75)}, ` +
    `min ${unit(Math.min(...values))}, max ${unit(Math.max(...values))} (n=${values.length})`
}
const plain = (v) => v.toFixed(3)

const times = {}
const stages = {}
const ratios = { application: [], other: [] }

console.log(`machine: ${machine()}`)
console.log(`load average at start: ${loadAverage()}; floor: ${FloorSession.binary}; application: ${PROGRAM}` +
  `${opt.compare ? `; other: ${opt.compare}` : ''}${opt.cpus ? `; pinned to CPUs ${opt.cpus}` : ''}`)
const { desktop, close } = await openDesktop()
try {
  for (let round = 0; round < WARMUP + ROUNDS; round++) {
    const got = {}
    for (const Kind of order(round)) {
      const r = await startOnce(Kind, desktop, `start-${round}`)
      got[r.label] = r.ms
      if (r.stages && round >= WARMUP) {
        for (const [stage, t] of Object.entries(r.stages)) ((stages[r.label] ??= {})[stage] ??= []).push(t)
      }
    }
    const counted = round >= WARMUP
    if (counted) {
      for (const [label, t] of Object.entries(got)) (times[label] ??= []).push(t)
      for (const label of ['application', 'other']) if (got[label] !== undefined) ratios[label].push(got[label] / got.floor)
    }
    console.log(`  [load ${loadAverage()}] round ${round}${counted ? '' : ' (warm-up)'}: ` +
      Object.entries(got).map(([l, t]) => `${l} ${ms(t)}`).join(', ') +
      `; application/floor ${(got.application / got.floor).toFixed(3)}` +
      (got.other !== undefined ? `, other/floor ${(got.other / got.floor).toFixed(3)}` : ''))
  }
} finally {
  await close()
}

console.log(`\n== start → frontend-ready, ${ROUNDS} rounds (load average now ${loadAverage()})`)
for (const [label, values] of Object.entries(times)) if (values.length) console.log(`${label.padEnd(12)} ${figures(values, ms)}`)
for (const [label, byStage] of Object.entries(stages)) {
  console.log(`${label}, ms from spawn to the first log record of each stage (median, quartiles):`)
  for (const [stage] of STAGES) {
    const v = byStage[stage] ?? []
    if (v.length) console.log(`  ${stage.padEnd(15)} ${ms(median(v)).padStart(10)}   ${ms(quantile(v, 0.25))} – ${ms(quantile(v, 0.75))}`)
  }
}
for (const label of ['application', 'other']) {
  if (!ratios[label].length) continue
  console.log(`${label}/floor, paired by round: ${figures(ratios[label], plain)}`)
  console.log(`${label}/floor, ratio of medians: ${(median(times[label]) / median(times.floor)).toFixed(3)}`)
}
