// Clicks where a user would click: the tray icon shows and hides the window,
// a click anywhere else hides it.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { sleep } from '../lib/processes.mjs'

let session
before(async () => { session = await Session.open('window_clicks') })
after(async () => { await session?.close() })

async function clickTray() {
  const icon = await session.waitForTrayIcon()
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
  return icon
}

test('a click on the tray icon shows the window under it, a second one hides it', { timeout: 60_000 }, async () => {
  assert.equal(await session.windowShown(), false)
  const icon = await clickTray()
  await session.waitForWindow(true)
  const window = await session.waitForWindowFit()
  assert.equal(window.y, icon.y + icon.height)
  assert.ok(Math.abs(window.x + window.width / 2 - (icon.x + icon.width / 2)) <= 1)
  assert.equal(await session.x.activeWindow(), String(Number(window.id)), 'the shown window has no focus')
  assert.equal((await session.pageState()).heading, 'No Action Required')
  await session.screenshotWindow('view-NoUpdates.png')

  await clickTray()
  await session.waitForWindow(false)
  // It stays hidden: the press did not hide and show it again.
  await sleep(500)
  assert.equal(await session.windowShown(), false)
})

test('a click elsewhere on the desktop hides the window', { timeout: 60_000 }, async () => {
  await clickTray()
  await session.waitForWindow(true)
  await session.x.click(200, 800)
  await session.waitForWindow(false)
})
