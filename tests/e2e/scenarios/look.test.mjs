// What the agent and the system change in the look: the branding command sets
// the footer; the dark appearance (answered by the stand-in `defaults`)
// switches the tray images; custom logos in the icons folder replace them.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { Session } from '../lib/session.mjs'
import { colourShare, pixelStats, run } from '../lib/x11.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'
import { ICONS, iconsFolderUnavailable, prepareIconsFolder } from '../lib/icons_folder.mjs'

const GREEN = [0, 200, 83]
const MAGENTA = [213, 0, 249]

let session
before(async () => { session = await Session.open('look', { agent: { onConnect: [] } }) })
after(async () => { await session?.close() })

// Moves the page to another view and back to "No Action Required", so the
// tray icon takes the still logo again under the current appearance.
async function cycleView() {
  const now = nowSeconds()
  await session.agent.sendNotifications([
    { id: `look-${now}-${Math.random()}`, type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now, dnd: false, packages: [] },
  ])
  await session.waitForHeading('Restart Required')
  await session.agent.sendNotifications([])
  await session.waitForHeading('No Action Required')
}

// Waits for the tray icon to show a picture that `fits`; fails with what it showed.
async function iconShows(fits, what) {
  const icon = await session.waitForTrayIcon()
  let last
  try {
    return await waitUntil(async () => {
      last = await session.x.windowPixels(icon)
      return fits(last) ? last : null
    }, { timeoutMs: 8000, intervalMs: 100, what })
  } catch (err) {
    const s = pixelStats(last)
    throw new Error(`${err.message}; black ${s.dark.toFixed(3)}, white ${s.light.toFixed(3)}, distinct colours ${s.distinct}`)
  }
}

// Light-mode logos are black shapes, dark-mode logos white ones.
const blackLogo = (px) => { const s = pixelStats(px); return s.dark > 0.08 && s.light < 0.01 }
const whiteLogo = (px) => { const s = pixelStats(px); return s.light > 0.08 && s.dark < 0.01 }

test('the branding command changes the footer', { timeout: 60_000 }, async () => {
  assert.equal((await session.pageState()).footer, 'Managed by your IT Administrators')
  await session.agent.sendBranding('Managed by Example Corp IT')
  await waitUntil(async () => (await session.pageState()).footer === 'Managed by Example Corp IT', { what: 'the new footer' })
})

test('the dark appearance switches the tray images', { timeout: 60_000 }, async () => {
  await cycleView()
  await iconShows(blackLogo, 'the light-mode logo (black shapes)')
  session.setAppearance('dark')
  await cycleView()
  await iconShows(whiteLogo, 'the dark-mode logo (white shapes)')
  session.setAppearance('light')
  await cycleView()
  await iconShows(blackLogo, 'the light-mode logo again')
})

test('custom logos in the icons folder are used', { timeout: 60_000 }, async (t) => {
  const unavailable = iconsFolderUnavailable()
  if (unavailable) {
    t.skip(unavailable)
    return
  }
  const png = async ([r, g, b]) => (await run('convert', ['-size', '44x44', `xc:rgb(${r},${g},${b})`, 'png:-'], { encoding: 'buffer' })).stdout
  const busy = prepareIconsFolder(session, {
    [path.join(ICONS, 'notification_light.png')]: await png(GREEN),
    [path.join(ICONS, 'notification_dark.png')]: await png(MAGENTA),
  })
  if (busy) {
    t.skip(busy)
    return
  }
  await cycleView()
  await iconShows((px) => colourShare(px, GREEN) > 0.3, 'the light custom logo')
  session.setAppearance('dark')
  await cycleView()
  await iconShows((px) => colourShare(px, MAGENTA) > 0.3, 'the dark custom logo')
  session.setAppearance('light')
})
