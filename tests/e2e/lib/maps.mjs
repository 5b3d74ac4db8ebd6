// Where a window was whenever it showed, however briefly: every event of the
// root window's children as the X server sends it (xev on the root window's
// substructure), in the server's order, so no look can fall between a map
// and the move that follows it.
//
// A managed window is shown inside a frame of the window manager, which is
// the root's child; the frame's place is known from its own events, the
// window's place in the frame from the reparenting.

import { start } from './processes.mjs'
import path from 'node:path'

const HEADER = /^(\w+) event, serial \d+, synthetic (YES|NO), window (0x[0-9a-f]+),$/
const FIELDS = {
  window: /(?:^|\s)window (0x[0-9a-f]+)/,
  parent: /parent (0x[0-9a-f]+)/,
  at: /\((-?\d+),(-?\d+)\)/,
  width: /width (\d+)/,
  height: /height (\d+)/,
}

// The events in xev's text, each { type, window, parent?, x?, y?, width?, height? }.
export function parseEvents(text) {
  const events = []
  let current = null
  for (const line of text.split('\n')) {
    const header = line.match(HEADER)
    if (header) {
      current = { type: header[1], synthetic: header[2] === 'YES', body: '' }
      events.push(current)
      continue
    }
    if (current) current.body += ` ${line.trim()}`
  }
  return events.map(({ type, synthetic, body }) => {
    const e = { type, synthetic }
    const window = body.match(FIELDS.window)
    if (window) e.window = window[1]
    const parent = body.match(FIELDS.parent)
    if (parent) e.parent = parent[1]
    const at = body.match(FIELDS.at)
    if (at) [e.x, e.y] = [Number(at[1]), Number(at[2])]
    const width = body.match(FIELDS.width)
    if (width) e.width = Number(width[1])
    const height = body.match(FIELDS.height)
    if (height) e.height = Number(height[1])
    return e
  })
}

// Each time `client` became visible (the frame holding it, or the client
// itself while it is the root's child, mapped), and each move or resize while
// it was visible: its place on the screen then, { what, x, y, width, height }.
// A window manager maps a frame only once the client in it is mapped, and
// unmaps it when the client withdraws. With `alongside`, another of the
// root's children: where that one was at the same moment (`alongside`: x, y;
// none when no event has said since the watch began).
export function shownPlaces(events, client, { alongside } = {}) {
  const roots = new Map() // the root's children: { x, y, width, height, mapped }
  let frame = null // the root child holding the client, with the client's offset in it
  const holder = () => (frame ? frame.id : client)
  const visible = () => !!roots.get(holder())?.mapped
  const places = []
  const note = (what) => {
    const box = roots.get(holder())
    const [dx, dy] = frame ? [frame.dx, frame.dy] : [0, 0]
    const other = alongside ? roots.get(alongside) : undefined
    const place = { what, x: box.x + dx, y: box.y + dy, width: box.width, height: box.height }
    if (other?.x !== undefined) place.alongside = { x: other.x, y: other.y }
    places.push(place)
  }
  for (const e of events) {
    if (e.synthetic) continue
    const wasVisible = visible()
    switch (e.type) {
      case 'CreateNotify':
        roots.set(e.window, { x: e.x, y: e.y, width: e.width, height: e.height, mapped: false })
        break
      case 'ConfigureNotify': {
        // A window that was there before the watch is known from its first event.
        if (!roots.has(e.window)) roots.set(e.window, { mapped: false })
        const box = roots.get(e.window)
        Object.assign(box, { x: e.x, y: e.y, width: e.width, height: e.height })
        if (wasVisible && e.window === holder()) note('moved')
        continue
      }
      case 'MapNotify':
      case 'UnmapNotify':
        if (roots.has(e.window)) roots.get(e.window).mapped = e.type === 'MapNotify'
        break
      case 'ReparentNotify':
        if (e.window !== client) break
        if (roots.has(e.parent)) {
          frame = { id: e.parent, dx: e.x, dy: e.y }
        } else {
          // Back at the root, unmapped: its own place from now on.
          frame = null
          roots.set(client, { ...roots.get(client), x: e.x, y: e.y, mapped: false })
        }
        break
      case 'DestroyNotify':
        roots.delete(e.window)
        break
    }
    if (!wasVisible && visible()) note('shown')
  }
  return places
}

export class MapWatch {
  constructor(desktop, name) {
    this.child = start(`xev ${name}`, 'stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'], {
      env: desktop.env, logFile: path.join(desktop.dir, `xev-${name}.log`),
    })
  }

  events() {
    return parseEvents(this.child.output)
  }

  stop() {
    return this.child.stop()
  }
}
