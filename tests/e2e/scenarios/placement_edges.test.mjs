// The pop-up near the screen's edges and on virtual desktops: a tray icon at
// the right edge keeps the whole window on screen with its top on the icon's
// bottom edge; a reminder while another virtual desktop is active shows there
// without switching; a reminder taller than the screen is bounded by it and
// scrolls; at scale 2 the window lands on the exact device pixel.

import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { waitUntil } from '../lib/processes.mjs'
import { openSession, waitForPlacement, assertOnScreen, sendReminder, placementText } from '../lib/placement.mjs'
import { captureOnce, rightEdgeDifference } from '../lib/frames.mjs'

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

test('a reminder taller than the screen stays on it and its page scrolls', { timeout: 120_000 }, async () => {
  const session = sessions[0]
  await sendReminder(session, 'restart-long', { customMessage: 'Please save your work. '.repeat(400) })
  await session.waitForWindow(true)
  // Placed at once; as tall as the screen allows once the page has the long view.
  let window
  await waitUntil(async () => {
    window = (await waitForPlacement(session)).window
    return window.height >= 1000
  }, { timeoutMs: 15_000, what: 'the window to grow as tall as the screen allows' }).catch((err) => {
    throw new Error(`${err.message}: ${window?.height} px tall`)
  })
  assertOnScreen(window)
  // The wheel, turned over the window as a user would, scrolls the page.
  const cx = window.x + window.width / 2
  const cy = window.y + window.height / 2
  await waitUntil(async () => {
    await session.x.x('xdotool', ['mousemove', String(cx), String(cy), 'click', '--repeat', '5', '5'])
    return (await session.page.evaluate('document.scrollingElement.scrollTop')) > 0
  }, { timeoutMs: 10_000, what: 'the page to scroll under the wheel' })
  assert.ok(await session.windowShown(), 'scrolling hid the window')
  // A thin bar in the panel's colours over its right margin; the panel keeps
  // its width, and there is no light bar with arrow buttons.
  assert.equal(await session.page.evaluate(`document.getElementById('tray-container').getBoundingClientRect().width`), 340)
  const frame = await captureOnce(session, window.id, { height: window.height })
  const bar = rightEdgeDifference(frame, 8, window.height - 8)
  assert.equal(bar.light, 0, 'light scroll-bar pixels at the right edge')
  assert.ok(bar.columns.length > 0 && bar.columns.length <= 6 && bar.columns[0] >= 334, `scroll bar columns ${bar.columns}`)

  // Sizes that are not positive are refused; the window keeps its size.
  assert.deepEqual(await session.invoke('resize_window', { width: -1, height: -1 }), { ok: true, value: null })
  await session.program.waitForOutput('Failed to set window size: invalid window size -1x-1')
  assert.equal((await session.mainWindow()).height, window.height)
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
