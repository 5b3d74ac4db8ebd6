// The web engine's renderer launcher (its zygote, the process that forks
// renderers) killed, then the renderer: no renderer can be started in this
// process any more, whatever page or profile asks for it. The program writes
// an ERROR record and starts itself anew in its own process (the same
// process id); the page comes back with the agent's latest state and
// branding, with one tray icon that toggles the window.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session, FRONTEND_READY_LOG } from '../lib/session.mjs'
import { Page } from '../lib/devtools.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { sleep, waitUntil } from '../lib/processes.mjs'
import { currentRenderer, processTree } from '../lib/renderer.mjs'

const STARTED_ANEW =
  /ERROR trelvo_desktop::page: The web engine could not start a renderer process for window main \((\d+) times in a row, exit code (\d+)\); starting the program anew/
const START_RECORD = 'Starting pelvoke-ui, version: '

let session
before(async () => { session = await Session.open('engine_launcher', { agent: { onConnect: [{ branding: 'Managed by the launcher test' }] } }) })
after(async () => { await session?.close() })

const CLICK_GAP_MS = 700

async function toggleWithTray(to) {
  const icon = await session.waitForTrayIcon()
  await sleep(CLICK_GAP_MS)
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
  await session.waitForWindow(to)
}

const count = (text, part) => text.split(part).length - 1

test('the zygote killed, then the renderer: the program starts anew and the page is back', { timeout: 180_000 }, async () => {
  const program = session.program.pid
  const renderer = await currentRenderer(session)
  // The engine's launchers are the program's own children started as zygotes.
  const zygotes = processTree(program).filter((p) => p.parent === program && /--type=zygote/.test(p.command))
  assert.ok(zygotes.length > 0, `no zygote among ${JSON.stringify(processTree(program))}`)
  for (const z of zygotes) process.kill(z.pid, 'SIGKILL')
  try { process.kill(renderer, 'SIGKILL') } catch { /* went with its zygote */ }

  const record = await session.program.waitForOutput(STARTED_ANEW, { timeoutMs: 30_000 })
  assert.equal(record[2], '1002', 'the end of a renderer that could not be started')
  await session.program.waitForOutput(FRONTEND_READY_LOG, { from: session.log().indexOf(record[0]), timeoutMs: 60_000 })
  assert.equal(session.program.exited, false, 'the program ended instead of starting anew')
  assert.equal(count(session.log(), START_RECORD), 2, 'the program did not start anew in its own process')
  assert.ok(processTree(program).some((p) => /--type=zygote/.test(p.command)), 'the fresh start has no launcher')

  // The page of the fresh start, with the agent's state as it is now.
  try { session.page?.close() } catch { /* gone with the old image */ }
  session.page = await Page.connect(session.devtoolsPort, { timeoutMs: 30_000 })
  await session.page.waitFor(`!!document.querySelector('#tray-container h1')`, { what: 'the page of the fresh start' })
  await waitUntil(async () => (await session.pageState()).footer === 'Managed by the launcher test', { what: 'the branding text' })
  const now = nowSeconds()
  await session.agent.sendNotifications([{ id: 'after-launcher', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now, dnd: false, packages: [] }])
  await session.waitForHeading('Restart Required')
  await session.waitForWindow(true)
  const icons = await session.trayIcons()
  assert.equal(icons.length, 1, `tray icons of the program: ${JSON.stringify(icons)}`)
  await toggleWithTray(false)
  await toggleWithTray(true)
  await toggleWithTray(false)
})
