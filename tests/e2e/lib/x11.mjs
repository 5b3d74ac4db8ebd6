// Reading and driving the X desktop the way a user would: window state and
// geometry from the X server, real pointer events, pixels off the screen.

import { run } from './processes.mjs'

export class X11 {
  constructor(desktop) {
    this.desktop = desktop
  }

  x(command, args, options) {
    return this.desktop.x(command, args, options)
  }

  // Map state and absolute geometry of one window, or null when it is gone.
  async windowInfo(id) {
    const { code, stdout } = await this.x('xwininfo', ['-id', String(id)], { allowFail: true })
    if (code !== 0) return null
    const num = (label) => Number((stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1])
    return {
      id: String(id),
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
      mapState: (stdout.match(/Map State:\s+(\w+)/) ?? [])[1],
      viewable: /Map State:\s+IsViewable/.test(stdout),
    }
  }

  // The whole window tree as a flat list with parent ids and depth.
  async tree() {
    const { stdout } = await this.x('xwininfo', ['-root', '-tree'])
    const nodes = []
    const stack = []
    for (const line of stdout.split('\n')) {
      const m = line.match(/^(\s*)(0x[0-9a-f]+) (.*?):? \((.*?)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)/)
      if (!m) continue
      const depth = m[1].length
      while (stack.length && stack[stack.length - 1].depth >= depth) stack.pop()
      const node = {
        id: m[2], name: m[3], cls: m[4], depth,
        width: Number(m[5]), height: Number(m[6]), absX: Number(m[9]), absY: Number(m[10]),
        parent: stack.length ? stack[stack.length - 1].id : null,
      }
      nodes.push(node)
      stack.push(node)
    }
    return nodes
  }

  async windowsOfPid(pid) {
    const { stdout } = await this.x('xdotool', ['search', '--all', '--pid', String(pid)], { allowFail: true })
    return stdout.split('\n').filter(Boolean)
  }

  async activeWindow() {
    const { stdout } = await this.x('xdotool', ['getactivewindow'], { allowFail: true })
    return stdout.trim() || null
  }

  // A press and release of the left button at a point of the screen.
  async click(x, y) {
    // One request stream, so the press lands where the pointer went.
    // (--sync would wait forever when the pointer is already there.)
    await this.x('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '1'])
  }

  async screenshot(file, windowId = 'root') {
    await this.x('import', ['-window', String(windowId), file])
  }

  // Raw RGB pixels of one window's own contents.
  async windowPixels({ id, width, height }) {
    const { stdout } = await this.x('import', ['-window', String(id), '-depth', '8', 'rgb:-'], { encoding: 'buffer' })
    return { width, height, data: stdout }
  }
}

// Figures over an RGB pixel buffer, enough to tell images apart: the shares
// of near-black and near-white pixels (the tray host's grey is neither).
export function pixelStats({ data }) {
  const n = data.length / 3
  let sum = 0
  let dark = 0
  let light = 0
  let reddish = 0
  const colours = new Map()
  for (let i = 0; i < data.length; i += 3) {
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]]
    const luma = 0.299 * r + 0.587 * g + 0.114 * b
    sum += luma
    if (luma < 60) dark++
    if (luma > 245) light++
    if (r > 150 && g < 90 && b < 90) reddish++
    const key = (r << 16) | (g << 8) | b
    colours.set(key, (colours.get(key) ?? 0) + 1)
  }
  return { mean: sum / n, dark: dark / n, light: light / n, reddish: reddish / n, distinct: colours.size, colours }
}

// The share of pixels within `tolerance` of an RGB colour.
export function colourShare({ data }, [r, g, b], tolerance = 40) {
  let hits = 0
  for (let i = 0; i < data.length; i += 3) {
    if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) <= tolerance) hits++
  }
  return hits / (data.length / 3)
}

export { run }
