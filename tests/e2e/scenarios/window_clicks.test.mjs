// Clicks where a user would click: the tray icon shows and hides the window,
// also when two clicks come quickly, and a click anywhere else hides it.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { waitUntil } from '../lib/processes.mjs'

let session
before(async () => { session = await Session.open('window_clicks') })
after(async () => { await session?.close() })

// What the page writes once it has taken a press, well or not.
const pressesDone = () => session.log().match(/Tray icon changed successfully|Error changing tray icon/g)?.length ?? 0

// Clicks the tray icon `clicks` times in a row (a double click for two) and
// waits until the page has taken every press.
async function clickTray(clicks = 1) {
  const icon = await session.waitForTrayIcon()
  const before = pressesDone()
  const [x, y] = [Math.round(icon.x + icon.width / 2), Math.round(icon.y + icon.height / 2)]
  await session.x.x('xdotool', ['mousemove', String(x), String(y), 'click', '--repeat', String(clicks), '--delay', '100', '1'])
  await waitUntil(() => pressesDone() >= before + clicks, { what: `the page to take ${clicks} tray presses` })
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
  // Hidden once the page took the press: it did not hide and show it again.
  assert.equal(await session.windowShown(), false)
})

test('two quick clicks on the tray icon show the window and hide it again', { timeout: 60_000 }, async () => {
  await clickTray(2)
  assert.equal(await session.windowShown(), false)
})

test('a click elsewhere on the desktop hides the window', { timeout: 60_000 }, async () => {
  await clickTray()
  await session.waitForWindow(true)
  await session.x.click(200, 800)
  await session.waitForWindow(false)
})
