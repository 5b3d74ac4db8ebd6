// The web engine's renderer process killed under the program (kill -9, as the
// kernel's out-of-memory killer does), once while the window is hidden and
// once while it is shown: the end is logged, the page comes back by itself
// with the agent's latest state, a window that was hidden stays hidden, a
// later batch is shown, the one tray icon toggles the window again. A batch
// that came while the page was down is shown, pops the window up and sets
// the tray image once the page is back.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'
import { pixelStats } from '../lib/x11.mjs'
import { currentRenderer, endRecords, killRenderer, pageBack, pageLoadsAgain } from '../lib/renderer.mjs'

let session
const killed = []
before(async () => { session = await Session.open('renderer_crash', { agent: { onConnect: [{ branding: 'Managed by the crash test' }] } }) })
after(async () => { await session?.close() })

// No batch of these honours focus mode, and there is none: each asks for a reminder.
const batch = (id, type, status = 'pending') => {
  const now = nowSeconds()
  return [{ id, type, status, deadline: now + 3600, lastReminded: now - 30, dnd: false, packages: [] }]
}

async function clickTray() {
  const icon = await session.waitForTrayIcon()
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
}

async function toggleWithTray(to) {
  await clickTray()
  await session.waitForWindow(to)
}

// Kills the page's renderer; resolves once the end was logged and the page
// loaded anew has handed over. Gives the end's record, or null when the
// program counted the end without one.
async function killAndWaitForPage() {
  const pid = await currentRenderer(session, { not: killed })
  const records = endRecords(session.log()).length
  const loads = pageLoadsAgain(session.log())
  killed.push(pid)
  killRenderer(pid)
  await pageBack(session, loads + 1)
  return endRecords(session.log())[records] ?? null
}

async function assertOneTrayIcon() {
  const icons = await session.trayIcons()
  assert.equal(icons.length, 1, `tray icons of the program: ${JSON.stringify(icons)}`)
}

test('killed while the window is hidden: back with the latest state, still hidden, and working', { timeout: 120_000 }, async () => {
  await session.agent.sendNotifications(batch('restart-1', 'reboot'))
  await session.waitForWindow(true)
  await session.waitForHeading('Restart Required')
  await toggleWithTray(false)

  const record = await killAndWaitForPage()
  assert.ok(record, 'no record of the renderer\'s end')
  assert.equal(record.status, 'killed')
  assert.equal(record.exitCode, 9)
  assert.ok(record.delayMs <= 1000, `the page was loaded again only after ${record.delayMs} ms`)

  // The agent's latest state, as a fresh start would show it; the batch the
  // window already popped up for does not pop it up again. The page asks for
  // a reminder before it draws the batch, so by now the program would have
  // shown the window.
  await session.waitForHeading('Restart Required')
  await waitUntil(async () => (await session.pageState()).footer === 'Managed by the crash test', { what: 'the branding text again' })
  assert.deepEqual(await session.invoke('plugin:window|is_visible', { label: 'main' }), { ok: true, value: false },
    'the reloaded page popped the hidden window up')
  assert.equal(await session.windowShown(), false, 'the reloaded page popped the hidden window up')
  await assertOneTrayIcon()

  await session.agent.sendNotifications(batch('install-2', 'patch'))
  await session.waitForWindow(true)
  await session.waitForHeading('Updates Required')
  await toggleWithTray(false)
  await toggleWithTray(true)
  await toggleWithTray(false)
  await assertOneTrayIcon()
})

test('killed while the window is shown: the window shows the page again, and it works', { timeout: 120_000 }, async () => {
  await toggleWithTray(true)
  const record = await killAndWaitForPage()
  assert.ok(record, 'no record of the renderer\'s end')
  assert.equal(record.status, 'killed')
  assert.equal(record.exitCode, 9)

  assert.equal(await session.windowShown(), true, 'the window hid when its page went')
  await session.waitForHeading('Updates Required')
  await session.waitForWindowFit()

  await session.agent.sendNotifications(batch('restart-3', 'reboot'))
  await session.waitForHeading('Restart Required')
  await toggleWithTray(false)
  await toggleWithTray(true)
  await assertOneTrayIcon()
  await toggleWithTray(false)
})

// The share of the tray icon's pixels in the pending logo's red mark.
async function trayRed() {
  return pixelStats(await session.x.windowPixels(await session.waitForTrayIcon())).reddish
}

test('a batch that came while the page was down is shown, and pops the window up, once it is back', { timeout: 120_000 }, async () => {
  assert.equal(await session.windowShown(), false)
  // Nothing pending: the plain logo, without the red mark.
  await session.agent.sendNotifications([])
  await session.waitForHeading('No Action Required')
  await waitUntil(async () => (await trayRed()) < 0.002, { what: 'the plain logo in the tray' })

  // Frozen first, so the batch is forwarded to a page that never handles it.
  const pid = await currentRenderer(session, { not: killed })
  process.kill(pid, 'SIGSTOP')
  const from = session.log().length
  await session.agent.sendNotifications(batch('failed-4', 'reboot', 'failed'))
  await session.program.waitForOutput('id: "failed-4"', { from, timeoutMs: 15_000 })
  await killAndWaitForPage()

  await session.waitForHeading('Issue Detected')
  await session.waitForWindow(true)
  // The page loaded anew set the tray image for what it shows.
  await waitUntil(async () => (await trayRed()) > 0.01, { what: 'the pending logo in the tray' })
  await assertOneTrayIcon()
})

test('pressed, then killed before the accept was answered: the press is not offered again', { timeout: 120_000 }, async () => {
  // The agent hears the accept at once and answers it only after this.
  const ANSWER_AFTER_MS = 5000
  await session.agent.delayAccepts(ANSWER_AFTER_MS)
  await session.agent.sendNotifications(batch('restart-5', 'reboot'))
  await session.waitForHeading('Restart Required')
  await session.waitForWindow(true)
  await session.waitForWindowFit()

  const button = await session.elementCentre('main button.button')
  await session.x.click(button.x, button.y)
  await session.agent.waitForAccept('restart-5')
  const record = await killAndWaitForPage()
  assert.ok(record, 'no record of the renderer\'s end')

  // The page loaded anew shows the press made, not the button again.
  await session.waitForHeading('Preparing for Restart')
  assert.notEqual((await session.pageState()).button, 'Restart Now')
  const accepts = (await session.agent.accepts()).filter((a) => a.id === 'restart-5')
  assert.equal(accepts.length, 1, `accepts of restart-5: ${JSON.stringify(accepts)}`)
  await session.agent.delayAccepts(0)
  await assertOneTrayIcon()
})
