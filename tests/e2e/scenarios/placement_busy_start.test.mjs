// At a login every program starts at once: the tray host may show the
// program's icon late, after the page has asked for a reminder (the agent has
// a restart pending from the first moment). Started several times with half
// the machine's cores kept busy, with the tray host there from the start,
// starting with the program, or starting only after the reminder waited for
// it, the window is never shown anywhere but under its tray icon: from its
// first map on, as the X server reports it, under the icon as it was then
// (a tray host lays its panel out again after it shows an icon, and the shown
// window follows).

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { Session } from '../lib/session.mjs'
import { MapWatch, shownPlaces } from '../lib/maps.mjs'
import { expectedPlace, placementText, waitForPlacement } from '../lib/placement.mjs'
import { FIXTURES } from '../lib/paths.mjs'
import { start, sleep, waitUntil } from '../lib/processes.mjs'

const SAMPLE = JSON.parse(fs.readFileSync(path.join(FIXTURES, 'agent', 'sample.json'), 'utf8'))
const WAITS_FOR_THE_ICON = /Tray icon tray has no place on screen yet/
// Slow starts are what this is about: every wait is long.
const LONG = 90_000

// The tray host's window that holds the icon, among the root's children, and
// where the icon sits in it.
async function iconHolder(session, icon) {
  const tree = await session.x.tree()
  const byId = new Map(tree.map((n) => [n.id, n]))
  // The tree lists the root's children with no parent.
  let node = byId.get(icon.id)
  while (node && node.parent !== null) node = byId.get(node.parent)
  return node ? { id: node.id, dx: icon.x - node.absX, dy: icon.y - node.absY } : null
}

const busy = []
before(() => {
  const cores = Math.max(1, Math.floor(os.availableParallelism() / 2))
  for (let i = 0; i < cores; i++) busy.push(start(`busy loop ${i}`, 'sh', ['-c', 'while :; do :; done']))
})
after(async () => {
  for (const loop of busy) await loop.stop()
})

// When the tray host starts: with the desktop, a moment after the program,
// or once the reminder has been left waiting for it.
const RUNS = [
  { name: 'tray_host_from_the_start', tray: 'desktop' },
  { name: 'tray_host_with_the_program', tray: 'program' },
  { name: 'tray_host_after_the_reminder', tray: 'reminder' },
  { name: 'tray_host_from_the_start_again', tray: 'desktop' },
  { name: 'tray_host_with_the_program_again', tray: 'program' },
]

for (const run of RUNS) {
  test(`busy start, ${run.name}: the window shows only under its tray icon`, { timeout: 240_000 }, async (t) => {
    const session = new Session(`placement_busy_${run.name}`)
    session.keepLogs = true
    session.desktop.tray = run.tray === 'desktop' ? {} : false
    let watch
    let failed = true
    try {
      await session.start({
        agent: { script: SAMPLE },
        waitForFrontend: false,
        beforeProgram: (s) => { watch = new MapWatch(s.desktop, run.name) },
      })
      if (run.tray === 'program') {
        await sleep(Math.max(0, session.startedAt + 300 - performance.now()))
        await session.desktop.startTray()
      } else if (run.tray === 'reminder') {
        await session.program.waitForOutput(WAITS_FOR_THE_ICON, { timeoutMs: LONG })
        assert.equal(await session.windowShown(), false, 'the reminder showed the window with no tray host')
        await session.desktop.startTray()
      }

      const window = await session.waitForWindow(true, LONG)
      await session.waitForTrayIcon(LONG)
      const { icon } = await waitForPlacement(session, { timeoutMs: LONG })

      // Every map and move of the window so far, in the X server's order,
      // each with where the icon was at that moment.
      const holder = await iconHolder(session, icon)
      const places = await waitUntil(() => {
        const found = shownPlaces(watch.events(), window.id, { alongside: holder?.id })
        return found.length > 0 ? found : null
      }, { timeoutMs: 10_000, what: `the map of window ${window.id} among the X events` })
      for (const place of places) {
        const iconThen = place.alongside ? { ...icon, x: place.alongside.x + holder.dx, y: place.alongside.y + holder.dy } : icon
        const want = expectedPlace(iconThen, place.width)
        assert.deepEqual({ x: place.x, y: place.y }, want,
          `${place.what} away from the tray icon: ${placementText(place, iconThen)}; all: ${JSON.stringify(places)}`)
      }
      t.diagnostic(`first shown at ${JSON.stringify(places[0])}, the icon's holder ${JSON.stringify(holder)}`)
      assert.doesNotMatch(session.log(), /No rectangle found\./, 'a placement ran before the icon had its place')
      failed = false
    } finally {
      await watch?.stop()
      await session.close({ failed })
    }
  })
}
