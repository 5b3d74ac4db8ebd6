// Start-up: the window `main` exists hidden, the tray icon is in the tray, and
// the page's "frontend-ready" comes before anything of the agent's reaches it,
// although the agent has a batch and a command waiting from the first moment.

import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session, FRONTEND_READY_LOG } from '../lib/session.mjs'
import { pixelStats } from '../lib/x11.mjs'
import { waitUntil } from '../lib/processes.mjs'

let session
after(async () => { await session?.close() })

test('start-up: hidden window, tray icon, handshake before forwarding', { timeout: 90_000 }, async () => {
  session = await Session.open('startup', {
    waitForFrontend: false,
    // Sent as soon as the program opens its streams, long before the page is
    // up: an empty batch (no reminder, so the window must stay hidden) and
    // the branding text, which shows whether it got through.
    agent: { onConnect: [{ notifications: [] }, { branding: 'Managed by the start-up test' }] },
  })

  // No window of the program is on screen before the handshake. A look
  // counts only when the handshake had not been logged by its end.
  const looks = []
  const beforeHandshake = () => !session.log().includes(FRONTEND_READY_LOG)
  while (beforeHandshake()) {
    if (session.program.exited) assert.fail(`the program ended during start-up\n${session.program.tail()}`)
    const shown = await session.windowShown().catch(() => null)
    if (shown !== null && beforeHandshake()) looks.push(shown)
    await new Promise((r) => setTimeout(r, 40))
  }
  assert.ok(looks.length > 0, 'start-up was too quick to look at')
  assert.ok(looks.every((shown) => !shown), 'a window was shown before the handshake')

  await session.waitForFrontendReady()
  // The footer changes once the waiting command has been forwarded.
  await waitUntil(async () => (await session.pageState()).footer === 'Managed by the start-up test', {
    what: 'the waiting branding text on the page', timeoutMs: 10_000,
  })

  // The page lives in the window `main`, which exists and is hidden.
  assert.equal(await session.page.evaluate('window.__TRELVO__.label'), 'main')
  assert.deepEqual(await session.invoke('plugin:window|is_visible', { label: 'main' }), { ok: true, value: false })
  assert.equal(await session.windowShown(), false)

  // The tray icon sits in the tray host and shows an image.
  const icon = await session.waitForTrayIcon()
  assert.ok(icon.width >= 16 && icon.height >= 16, `tray icon too small: ${JSON.stringify(icon)}`)
  await waitUntil(async () => pixelStats(await session.x.windowPixels(icon)).distinct > 2, { what: 'an image in the tray icon' })

  // Nothing of the agent's was forwarded before the handshake, and forwarding
  // started once.
  const log = session.log()
  const readyAt = log.indexOf(FRONTEND_READY_LOG)
  const waitingAt = log.indexOf('App is ready. Waiting for frontend...')
  assert.ok(waitingAt >= 0 && waitingAt < readyAt, 'the shell did not wait for the page')
  for (const forwarded of ['Emitting notifications:', 'Emitting branding command:']) {
    const at = log.indexOf(forwarded)
    assert.ok(at > readyAt, `"${forwarded}" logged ${at < 0 ? 'never' : 'before the handshake'}`)
  }
  assert.equal(log.split(FRONTEND_READY_LOG).length - 1, 1, 'forwarding started more than once')
})
