// Where the pop-up belongs, worked out from what the X server says: its top
// edge on the tray icon's bottom edge, centred on the icon as far as the
// screen allows, and entirely on the screen.

import assert from 'node:assert/strict'
import { Session } from './session.mjs'
import { SCREEN } from './display.mjs'
import { nowSeconds } from './expect.mjs'
import { waitUntil } from './processes.mjs'

export const WIDTH = 340

// A session whose desktop is set up before it starts (see Desktop's options).
export async function openSession(name, { tray = {}, ...options } = {}) {
  const session = new Session(name)
  session.keepLogs = true
  session.desktop.tray = tray
  try {
    await session.start(options)
  } catch (err) {
    await session.close({ failed: true })
    throw err
  }
  return session
}

// The window's expected top-left corner, in device pixels, for a window
// `width` device pixels wide under `icon`.
export function expectedPlace(icon, width) {
  const centred = Math.round(icon.x + icon.width / 2 - width / 2)
  return { x: Math.max(0, Math.min(centred, SCREEN.width - width)), y: icon.y + icon.height }
}

export function placementText(window, icon) {
  return `window ${window?.width}x${window?.height}+${window?.x}+${window?.y}, ` +
    `tray icon ${icon?.width}x${icon?.height}+${icon?.x}+${icon?.y}`
}

// Waits until the shown window sits where it belongs under the icon as it is now.
export async function waitForPlacement(session, { scale = 1, timeoutMs = 15_000 } = {}) {
  let last = ''
  try {
    return await waitUntil(async () => {
      const [window, icon] = [await session.mainWindow(), await session.trayIcon()]
      last = placementText(window, icon)
      if (!window?.viewable || !icon || window.width !== WIDTH * scale) return null
      const want = expectedPlace(icon, window.width)
      return window.x === want.x && window.y === want.y ? { window, icon } : null
    }, { timeoutMs, what: 'the window under the tray icon' })
  } catch (err) {
    throw new Error(`${err.message} (${last})`)
  }
}

export function assertOnScreen(window) {
  assert.ok(window.x >= 0 && window.y >= 0, `window off the top-left of the screen: ${window.x},${window.y}`)
  assert.ok(window.x + window.width <= SCREEN.width && window.y + window.height <= SCREEN.height,
    `window off the bottom-right of the screen: ${window.width}x${window.height}+${window.x}+${window.y}`)
}

export async function sendReminder(session, id, { customMessage } = {}) {
  await session.agent.sendNotifications([
    { id, type: 'reboot', status: 'pending', deadline: nowSeconds() + 3600, lastReminded: nowSeconds() - 30, dnd: false,
      customMessage, packages: [{ name: 'zlib', version: '1.3.1', first_party: false }] },
  ])
}
