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
