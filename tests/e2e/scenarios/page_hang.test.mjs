// A page that no longer answers: a script of it in an endless loop, or its
// renderer process stopped (SIGSTOP). The program notices within the
// watchdog's bound, writes an ERROR record, ends that renderer and brings the
// page back with the agent's latest state and branding; one tray icon, real
// tray clicks toggle the window. A tray click made while the page was frozen
// is not played out afterwards, so the reminder that came meanwhile stays up.
// While the renderer is stopped and the agent floods, what the program holds
// for it stays bounded.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { sleep, waitUntil } from '../lib/processes.mjs'
import { currentRenderer, endRecords, pageBack, pageLoadsAgain, residentMiB, watchdogRecords } from '../lib/renderer.mjs'

// How long the program lets a page take to answer once it was sent something.
const BOUND_MS = 10_000
// Room for a loaded machine on top of the bound, to notice and to bring the page back.
const SLACK_MS = 15_000
// What the program may grow by while the renderer is stopped and the agent floods.
const GROWTH_MIB = 24

let session
const ended = []
before(async () => { session = await Session.open('page_hang', { agent: { onConnect: [{ branding: 'Managed by the hang test' }] } }) })
after(async () => { await session?.close() })

const batch = (id) => {
  const now = nowSeconds()
  return [{ id, type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now - 30, dnd: false, packages: [] }]
}

// Two clicks closer than the toolkit's double-click interval make a double click.
const CLICK_GAP_MS = 700

async function clickTray() {
  const icon = await session.waitForTrayIcon()
  await sleep(CLICK_GAP_MS)
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
}

async function toggleWithTray(to) {
  await clickTray()
  await session.waitForWindow(to)
}

// Hangs the page with `hang`, clicks the tray icon and lets `meanwhile` run
// while it is frozen, then waits for the watchdog to end the renderer and for
// the page to come back. Gives what was seen while frozen.
async function hangAndRecover(hang, meanwhile) {
  const pid = await currentRenderer(session, { not: ended })
  const loads = pageLoadsAgain(session.log())
  const records = watchdogRecords(session.log()).length
  const from = session.log().length
  await hang(pid)
  // A click the frozen page cannot take: played out later, it would show the window.
  await clickTray()
  const seen = await meanwhile()
  const record = await waitUntil(() => watchdogRecords(session.log())[records], {
    timeoutMs: BOUND_MS + SLACK_MS, what: 'the watchdog to give the frozen page up',
  })
  ended.push(pid)
  assert.equal(record.pid, pid)
  assert.equal(record.boundMs, BOUND_MS)
  await pageBack(session, loads + 1)
  const end = endRecords(session.log().slice(from))[0]
  assert.ok(end, 'no record of the renderer\'s end')
  assert.equal(end.status, 'killed')
  return seen
}

async function assertBackAndWorking(heading) {
  // The latest state and branding, and the reminder that came while frozen.
  await session.waitForHeading(heading)
  await waitUntil(async () => (await session.pageState()).footer === 'Managed by the hang test', { what: 'the branding text again' })
  await session.waitForWindow(true)
  // The page has handled what it was sent: a click of the frozen page would have come by now.
  await session.installPageClient()
  assert.deepEqual(await session.invoke('plugin:app|name'), { ok: true, value: 'trelvo' })
  assert.equal(await session.windowShown(), true, 'a click made while the page was frozen was played out')
  const icons = await session.trayIcons()
  assert.equal(icons.length, 1, `tray icons of the program: ${JSON.stringify(icons)}`)
  await toggleWithTray(false)
  await toggleWithTray(true)
  await toggleWithTray(false)
}

test('a script in an endless loop', { timeout: 120_000 }, async () => {
  await session.waitForWindow(false)
  await hangAndRecover(
    () => session.page.evaluate('setTimeout(() => { for (;;) {} }, 0); true'),
    () => session.agent.sendNotifications(batch('while-looping')),
  )
  await assertBackAndWorking('Restart Required')
})

test('a stopped renderer, flooded meanwhile', { timeout: 120_000 }, async (t) => {
  assert.equal(await session.windowShown(), false)
  const program = session.program.pid
  const before = residentMiB(program)
  let peak = before
  const seen = await hangAndRecover(
    (pid) => process.kill(pid, 'SIGSTOP'),
    async () => {
      // Ten batches a second for longer than the bound: the renderer is ended first.
      await session.agent.flood({ rate: 10, seconds: (BOUND_MS + SLACK_MS) / 1000, prefix: 'frozen' })
      await waitUntil(() => {
        peak = Math.max(peak, residentMiB(program))
        return watchdogRecords(session.log()).length > ended.length
      }, { timeoutMs: BOUND_MS + SLACK_MS, intervalMs: 250, what: 'the watchdog while the agent floods' })
      return (await session.agent.floodStatus()).sent
    },
  )
  t.diagnostic(`program ${before.toFixed(1)} MiB before, ${peak.toFixed(1)} MiB at most while frozen; ${seen} batches meanwhile`)
  assert.ok(peak - before < GROWTH_MIB, `the program grew by ${(peak - before).toFixed(1)} MiB while the page was frozen`)
  await waitUntil(async () => (await session.agent.floodStatus()).done, { timeoutMs: SLACK_MS + BOUND_MS, what: 'the flood to end' })
  await assertBackAndWorking('Restart Required')
  const { last } = await session.agent.floodStatus()
  await waitUntil(async () => (await session.pageState()).description.join(' ').includes(last.replace('-', ' ')), {
    what: `the flood's last batch (${last}) on the page`,
  })
})
