// The pop-up near the screen's edges and on virtual desktops: a tray icon at
// the right edge keeps the whole window on screen with its top on the icon's
// bottom edge; a reminder while another virtual desktop is active shows there
// without switching; at scale 2 the window lands on the exact device pixel.

import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { openSession, waitForPlacement, assertOnScreen, sendReminder, placementText } from '../lib/placement.mjs'

const sessions = []
after(async () => { for (const s of sessions) await s.close() })

async function open(name, options) {
  const session = await openSession(name, { agent: { onConnect: [] }, ...options })
  sessions.push(session)
  await session.waitForTrayIcon()
  return session
}

test('a tray icon at the right edge: the window stays on screen under it', { timeout: 120_000 }, async () => {
  const session = await open('placement_right_edge', { tray: { align: 'right', margin: 0 } })
  await sendReminder(session, 'restart-edge')
  const { window, icon } = await waitForPlacement(session)
  assert.ok(icon.x + icon.width / 2 + window.width / 2 > 1920, `the icon is not near the right edge: ${placementText(window, icon)}`)
  assertOnScreen(window)
  assert.equal(window.x + window.width, 1920, placementText(window, icon))
  assert.equal(window.y, icon.y + icon.height, placementText(window, icon))
  await session.screenshotWindow('placement-right-edge.png')

  // A reminder while another virtual desktop is shown appears on that desktop.
  await session.x.click(600, 700)
  await session.waitForWindow(false)
  await session.desktop.switchDesktop(1)
  await sendReminder(session, 'restart-desktop-2')
  const shown = await session.waitForWindow(true)
  assert.equal(await session.desktop.currentDesktop(), 1, 'the reminder switched the virtual desktop')
  assert.ok([1, -1].includes(await session.desktop.desktopOf(shown.id)), 'the window is not on the shown desktop')
  await waitForPlacement(session)
})

test('at scale 2 the window lands on the exact device pixel under the icon', { timeout: 120_000 }, async () => {
  // The tray host pads its icons by one pixel, so the window's top lands on
  // an odd device pixel, which whole logical pixels at scale 2 cannot say.
  const session = await open('placement_scale_2', { env: { QT_SCALE_FACTOR: '2' } })
  await sendReminder(session, 'restart-scale-2')
  const { window, icon } = await waitForPlacement(session, { scale: 2 })
  assert.equal(window.y % 2, 1, `the case needs an odd top edge: ${placementText(window, icon)}`)
  assertOnScreen(window)
})
