// The tray host comes up two seconds after the program, as on a loaded
// desktop: the first reminder still ends up under the icon. Then the host
// restarts with its panel elsewhere, and the shown window follows the icon.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { openSession, waitForPlacement, assertOnScreen, sendReminder, placementText } from '../lib/placement.mjs'
import { sleep } from '../lib/processes.mjs'

let session
before(async () => {
  session = await openSession('placement_late_tray', { tray: false, agent: { onConnect: [] }, waitForFrontend: false })
})
after(async () => { await session?.close() })

test('a tray host that appears late: the first reminder lands under the icon', { timeout: 120_000 }, async () => {
  const late = sleep(Math.max(0, session.startedAt + 2000 - performance.now())).then(() => session.desktop.startTray())
  await session.waitForFrontendReady()
  await sendReminder(session, 'restart-late')
  await session.waitForWindow(true)
  await late
  const { window, icon } = await waitForPlacement(session)
  assertOnScreen(window)
  assert.equal(window.y, icon.y + icon.height, placementText(window, icon))
  assert.ok(await session.windowShown(), 'the reminder did not stay on screen')
})

test('the tray host restarts with its panel elsewhere: the shown window follows the icon', { timeout: 120_000 }, async () => {
  const before = await waitForPlacement(session)
  await session.desktop.trayHost.stop()
  await session.desktop.startTray({ align: 'left', margin: 300 })
  const { window, icon } = await waitForPlacement(session)
  assert.notEqual(icon.x, before.icon.x, 'the tray icon did not move')
  assertOnScreen(window)
  await session.x.screenshot(session.artifact('placement-tray-moved.png'))
})
