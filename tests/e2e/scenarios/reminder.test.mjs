// A batch that asks for a reminder pops the window up under the tray icon,
// showing the notification; its button, pressed with the real pointer, reaches
// the agent as an accept with the user's names, and the page and the tray icon
// switch to the in-progress look. The install and failure views follow.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds, deadlineText, normaliseBlanks, sortedPackages, currentUser } from '../lib/expect.mjs'
import { sleep, waitUntil } from '../lib/processes.mjs'
import { pixelStats } from '../lib/x11.mjs'

const WIDTH = 340
let session
before(async () => { session = await Session.open('reminder', { agent: { onConnect: [] } }) })
after(async () => { await session?.close() })

// How many different images the tray icon shows over a few samples.
async function trayFrames(icon, samples, gapMs = 130) {
  const seen = new Set()
  for (let i = 0; i < samples; i++) {
    seen.add((await session.x.windowPixels(icon)).data.toString('base64'))
    await sleep(gapMs)
  }
  return seen.size
}

async function pressButton(label) {
  const at = await session.elementCentre('main button.button')
  assert.equal((await session.pageState()).button, label)
  await session.x.click(at.x, at.y)
}

test('a reminder pops the window up under the tray icon and its button accepts', { timeout: 90_000 }, async () => {
  const now = nowSeconds()
  const deadline = now + 3600
  const packages = [
    { name: 'zlib', version: '1.3.1', first_party: false },
    { name: 'Agent Core', version: '2.6.5', first_party: true },
    { name: 'browser', version: '120.0', first_party: false },
  ]
  await session.agent.sendNotifications([
    { id: 'restart-42', type: 'reboot', status: 'pending', deadline, lastReminded: now - 30, dnd: false, packages },
  ])

  const window = await session.waitForWindow(true)
  const state = await session.waitForHeading('Restart Required')
  const icon = await session.waitForTrayIcon()

  // 340 px wide and as tall as the content, its top edge on the icon's
  // bottom edge, centred on the icon.
  const placed = await session.waitForWindowFit()
  assert.equal(placed.y, icon.y + icon.height, `window top ${placed.y}, tray icon bottom ${icon.y + icon.height}`)
  assert.ok(Math.abs(placed.x + WIDTH / 2 - (icon.x + icon.width / 2)) <= 1,
    `window centre ${placed.x + WIDTH / 2}, tray icon centre ${icon.x + icon.width / 2}`)
  assert.equal(Math.round(state.containerWidth), WIDTH)
  assert.equal(await session.x.activeWindow(), String(Number(window.id)), 'the popped-up window has no focus')

  assert.equal(normaliseBlanks(state.deadline), deadlineText(deadline))
  assert.equal(state.packagesTitle, 'Software Updates (3)')
  assert.deepEqual(state.packages, sortedPackages(packages))
  await session.screenshotWindow('view-RestartRequired.png')
  await session.x.screenshot(session.artifact('desktop-reminder.png'))

  // The still pending logo (with its red mark), then the animation once the
  // button is pressed.
  await waitUntil(async () => pixelStats(await session.x.windowPixels(icon)).reddish > 0.01, { what: 'the pending logo in the tray' })
  assert.equal(await trayFrames(icon, 4), 1, 'the tray icon moves before anything is in progress')
  await pressButton('Restart Now')
  const accept = await session.agent.waitForAccept('restart-42')
  const user = currentUser()
  assert.equal(accept.username, user.username)
  assert.equal(accept.realName, user.realName)
  await session.waitForHeading('Preparing for Restart')
  await session.screenshotWindow('view-RestartInitiated.png')
  // Frames change every 200 ms once loaded; three different ones in a row show it turning.
  await waitUntil(async () => (await trayFrames(icon, 6, 120)) >= 3, { timeoutMs: 8000, what: 'the tray icon to animate' })
  assert.equal((await session.agent.accepts()).length, 1, 'one press, one accept')
})

test('install, in-progress and failure views', { timeout: 90_000 }, async () => {
  const now = nowSeconds()
  const deadline = now + 7200
  await session.agent.sendNotifications([
    { id: 'install-7', type: 'patch', status: 'pending', deadline, lastReminded: now - 10, dnd: false,
      packages: [{ name: 'Office', version: '16.80', first_party: false }] },
  ])
  const state = await session.waitForHeading('Updates Required')
  assert.equal(normaliseBlanks(state.deadline), deadlineText(deadline))
  await session.waitForWindow(true)
  await session.screenshotWindow('view-InstallUpdates.png')

  await pressButton('Install Updates')
  assert.equal((await session.agent.waitForAccept('install-7')).username, currentUser().username)
  await session.waitForHeading('Installing Updates')
  await session.screenshotWindow('view-InstallStarted.png')

  await session.agent.sendNotifications([
    { id: 'install-7', type: 'patch', status: 'failed', deadline, lastReminded: now, dnd: false, packages: [] },
  ])
  const failed = await session.waitForHeading('Issue Detected')
  assert.equal(failed.packages.length, 0)
  await session.waitForWindow(true)
  await session.screenshotWindow('view-SomethingFailed.png')
})
