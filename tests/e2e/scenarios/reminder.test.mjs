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

// An administrator's custom message may hold a long web address: it wraps
// inside the panel, in every view that shows the message.
// No hyphen or other place where a line may break: one word of some 700 pixels.
const LONG_WORD = 'https://it.example.com/kb?article=' + 'A1b2C3d4E5f6'.repeat(10)
const CUSTOM_MESSAGE_VIEWS = [
  { heading: 'Restart Required', type: 'reboot', status: 'pending' },
  { heading: 'Updates Required', type: 'patch', status: 'pending' },
  { heading: 'Installing Updates', type: 'patch', status: 'in_progress' },
]

test('a long unbroken word in a custom message wraps inside the panel', { timeout: 90_000 }, async () => {
  for (const [i, view] of CUSTOM_MESSAGE_VIEWS.entries()) {
    const now = nowSeconds()
    await session.agent.sendNotifications([
      { id: `long-word-${i}`, type: view.type, status: view.status, deadline: now + 3600, lastReminded: now, dnd: false,
        customMessage: `Before you restart, read ${LONG_WORD} please.`, packages: [] },
    ])
    await session.waitForHeading(view.heading)
    const lines = await session.page.evaluate(`(() => {
      const p = [...document.querySelectorAll('#tray-container .view-description p')]
        .find((e) => e.textContent.includes(${JSON.stringify(LONG_WORD.slice(-40))}))
      if (!p) return null
      const box = p.getBoundingClientRect()
      const range = document.createRange()
      range.selectNodeContents(p)
      return { left: box.left, right: box.right, lines: [...range.getClientRects()].map((r) => ({ left: r.left, right: r.right })) }
    })()`)
    assert.ok(lines, `${view.heading}: the custom message is not shown`)
    assert.ok(lines.lines.length > 2, `${view.heading}: the long word did not wrap: ${JSON.stringify(lines)}`)
    for (const line of lines.lines) {
      assert.ok(line.left >= lines.left - 0.5 && line.right <= lines.right + 0.5,
        `${view.heading}: a line runs past the text's box ${lines.left}..${lines.right}: ${line.left}..${line.right}`)
    }
  }
  await session.screenshotWindow('view-long-word.png')
})
