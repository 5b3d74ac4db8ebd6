// A renderer that keeps dying: killed five times in a row, about a second
// apart. The program lives on, loads the page again once for each end and
// no more, backs off as the ends follow each other, writes a summary instead
// of a record per end, and at the end its page works and it sits idle.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { sleep, waitUntil } from '../lib/processes.mjs'
import { currentRenderer, endRecords, killRenderer, pageBack, pageLoadsAgain, rendererLoads } from '../lib/renderer.mjs'

const KILLS = 5

let session
before(async () => { session = await Session.open('renderer_crash_storm', { agent: { onConnect: [{ branding: 'Managed by the storm test' }] } }) })
after(async () => { await session?.close() })

// CPU time (user and system, in clock ticks) of the program and every process it started.
function treeTicks(root) {
  const parents = new Map()
  const ticks = new Map()
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      parents.set(Number(entry), Number(fields[1]))
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]))
    } catch { /* ended meanwhile */ }
  }
  let total = 0
  for (const [pid, t] of ticks) {
    for (let p = pid, hops = 0; p > 1 && hops < 64; p = parents.get(p) ?? 0, hops++) {
      if (p === root) { total += t; break }
    }
  }
  return total
}

test('five kills in a row: the program lives, reloads are paced, the page works', { timeout: 180_000 }, async () => {
  // Each kill hits the renderer of the latest load, which may not have
  // handed over yet: ends come while the page is starting, too.
  const killed = []
  let handedOver = 0
  for (let i = 0; i < KILLS; i++) {
    const pid = await currentRenderer(session, { not: killed, timeoutMs: 60_000 })
    handedOver = pageLoadsAgain(session.log())
    killed.push(pid)
    killRenderer(pid)
    await sleep(1000)
  }
  await pageBack(session, handedOver + 1, { timeoutMs: 90_000 })
  assert.equal(session.program.exited, false, `the program ended\n${session.program.tail()}`)

  // Past the longest pause the program chose: one load for each end, no more.
  const records = endRecords(session.log())
  await sleep(Math.max(...records.map((r) => r.delayMs)) + 2000)
  assert.equal(rendererLoads(session.log()), 1 + KILLS, 'the page was loaded again more often than its renderer ended')

  // A summary at the 1st, 2nd and 4th end rather than a record per end, each
  // end of the run waiting longer than the one before.
  assert.deepEqual(records.map((r) => r.inARow), [1, 2, 4])
  assert.ok(records.every((r) => r.status === 'killed' && r.exitCode === 9), JSON.stringify(records))
  for (let i = 1; i < records.length; i++) {
    assert.ok(records[i].delayMs > records[i - 1].delayMs, `pauses do not grow: ${JSON.stringify(records)}`)
  }
  assert.ok(records[0].delayMs <= 1000, `the first end waited ${records[0].delayMs} ms`)

  // The page works: the latest state, a new batch, the tray icon.
  await waitUntil(async () => (await session.pageState()).footer === 'Managed by the storm test', { what: 'the branding text' })
  const now = nowSeconds()
  await session.agent.sendNotifications([{ id: 'after-storm', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now, dnd: false, packages: [] }])
  await session.waitForHeading('Restart Required')
  await session.waitForWindow(true)
  const icons = await session.trayIcons()
  assert.equal(icons.length, 1, `tray icons of the program: ${JSON.stringify(icons)}`)
  const icon = await session.waitForTrayIcon()
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
  await session.waitForWindow(false)

  // Idle again: no loop left running. A busy one would burn a whole core;
  // the bound is far above what an idle program uses, even on a loaded machine.
  await sleep(2000)
  const hz = 100
  const before = treeTicks(session.program.pid)
  const started = performance.now()
  await sleep(5000)
  const cpuSeconds = (treeTicks(session.program.pid) - before) / hz
  const wallSeconds = (performance.now() - started) / 1000
  assert.ok(cpuSeconds < wallSeconds / 2, `the program used ${cpuSeconds.toFixed(2)} s of CPU in ${wallSeconds.toFixed(1)} s`)
})
