// The web engine's renderer process behind the program's page, as the
// program's log names it, and what the program logs when it ends and when
// the page it loads again has handed over.

import fs from 'node:fs'
import { Page } from './devtools.mjs'
import { waitUntil } from './processes.mjs'

const PID_RECORD = /The page of window main runs in renderer process (\d+)/g
const END_RECORD =
  /ERROR trelvo_desktop::page: The renderer process of window main ended \(([^,]+), exit code (-?\d+)\)(?:, (\d+) times in a row)?; loading the page again in (\d+) ms/g
const AGAIN_RECORD = 'Frontend ready again'

// Each end the program wrote a record for: { status, exitCode, inARow, delayMs }.
export function endRecords(log) {
  return [...log.matchAll(END_RECORD)].map((m) => ({
    status: m[1], exitCode: Number(m[2]), inARow: m[3] ? Number(m[3]) : 1, delayMs: Number(m[4]),
  }))
}

// How many renderers the page has had: one per load that got as far as drawing.
export function rendererLoads(log) {
  return [...log.matchAll(PID_RECORD)].length
}

// How many times a page loaded anew handed over ("frontend-ready" again).
export function pageLoadsAgain(log) {
  return log.split(AGAIN_RECORD).length - 1
}

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
    // The name in parentheses may hold blanks; the parent follows the state.
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
  } catch {
    return 0
  }
}

function isDescendant(pid, ancestor) {
  for (let p = pid, hops = 0; p > 1 && hops < 64; p = parentOf(p), hops++) {
    if (p === ancestor) return true
  }
  return false
}

// The live renderer process of the page, a descendant of the program; never
// one of `not` (renderers already killed).
export function currentRenderer(session, { not = [], timeoutMs = 20_000 } = {}) {
  return waitUntil(() => {
    const pids = [...session.log().matchAll(PID_RECORD)].map((m) => Number(m[1]))
    const pid = pids[pids.length - 1]
    if (!pid || not.includes(pid)) return null
    // A renderer forked from the engine's zygote keeps the zygote's command
    // line, so the program's word and the family tree are what tell.
    return isDescendant(pid, session.program.pid) ? pid : null
  }, { timeoutMs, what: 'a renderer process of the page' })
}

// kill -9, as the kernel's out-of-memory killer does.
export function killRenderer(pid) {
  process.kill(pid, 'SIGKILL')
}

// Waits for the `count`th hand-over of a page loaded anew, then reaches the
// new document through DevTools and waits for it to draw.
export async function pageBack(session, count, { timeoutMs = 30_000 } = {}) {
  await waitUntil(() => pageLoadsAgain(session.log()) >= count, {
    timeoutMs, what: `the page loaded anew to say frontend-ready (${count} times)`,
  })
  try { session.page?.close() } catch { /* gone with its renderer */ }
  session.page = await Page.connect(session.devtoolsPort, { timeoutMs })
  await session.page.waitFor(`!!document.querySelector('#tray-container h1')`, { what: 'the page to draw again' })
}

const WATCHDOG_RECORD = /ERROR trelvo_desktop::page: The page of window main has not answered for (\d+) ms; ending its renderer process (\d+)/g

// Each renderer the watchdog ended: { boundMs, pid }.
export function watchdogRecords(log) {
  return [...log.matchAll(WATCHDOG_RECORD)].map((m) => ({ boundMs: Number(m[1]), pid: Number(m[2]) }))
}

// The processes below `root`, each { pid, parent, command } (the command line with blanks between its words).
export function processTree(root) {
  const all = []
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const pid = Number(entry)
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').join(' ').trim()
      all.push({ pid, parent: parentOf(pid), command })
    } catch { /* ended meanwhile */ }
  }
  const below = new Set([root])
  for (let grew = true; grew;) {
    grew = false
    for (const p of all) {
      if (below.has(p.parent) && !below.has(p.pid)) { below.add(p.pid); grew = true }
    }
  }
  return all.filter((p) => p.pid !== root && below.has(p.pid))
}

// Resident memory of one process, in MiB.
export function residentMiB(pid) {
  const kb = Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)
  return kb / 1024
}
