// Frames of the window as the screen shows them (build/e2e-frames), and what
// a frame of the panel must look like: the panel whole, 340 px wide, with its
// bottom edge; no scroll bar beside it; nothing black, white or see-through
// inside it.

import fs from 'node:fs'
import path from 'node:path'
import zlib from 'node:zlib'
import { start, run } from './processes.mjs'
import { E2E_FRAMES } from './paths.mjs'
import { chunk } from './png.mjs'

// The desktop behind the window: a colour the panel never uses, so whatever
// is see-through shows as this.
export const DESKTOP = [192, 0, 192]

const HEADER_BYTES = 56

export async function paintDesktop(session, [r, g, b] = DESKTOP) {
  const hex = ((r << 16) | (g << 8) | b).toString(16).padStart(6, '0')
  await run(E2E_FRAMES, ['--desktop', hex], { env: session.desktop.env })
}

// Captures frames of one window until stopped; each frame goes to `onFrame`
// as it arrives: { seq, at (ms since the epoch), window: { x, y, width,
// height, viewable }, width, height, stride, data (BGRX) }.
export class FrameRecorder {
  constructor(session, windowId, { intervalMs = 16, height = 900, onFrame }) {
    this.frames = 0
    // Chunks not yet taken, joined only once a whole frame is there: joining
    // at every chunk copied each frame (a megabyte) some dozen times.
    this.chunks = []
    this.buffered = 0
    this.onFrame = onFrame
    this.child = start('e2e-frames', E2E_FRAMES, ['--window', String(windowId), '--interval-ms', String(intervalMs), '--height', String(height)], {
      env: session.desktop.env, stdin: 'pipe', binaryStdout: true,
    })
    this.child.proc.stdout.on('data', (chunk) => this.take(chunk))
  }

  // The first `bytes` buffered bytes as one buffer.
  joined(bytes) {
    if (this.chunks[0].length < bytes) this.chunks = [Buffer.concat(this.chunks, this.buffered)]
    return this.chunks[0]
  }

  take(chunk) {
    this.chunks.push(chunk)
    this.buffered += chunk.length
    for (;;) {
      if (this.buffered < HEADER_BYTES) return
      let h = this.joined(HEADER_BYTES)
      if (h.toString('latin1', 0, 4) !== 'TFRM') throw new Error('e2e-frames: lost the frame boundary')
      const rows = h.readUInt32LE(48)
      const stride = h.readUInt32LE(52)
      const size = HEADER_BYTES + rows * stride
      if (this.buffered < size) return
      h = this.joined(size)
      const frame = {
        seq: h.readUInt32LE(4),
        at: h.readDoubleLE(8),
        window: { x: h.readInt32LE(16), y: h.readInt32LE(20), width: h.readUInt32LE(24), height: h.readUInt32LE(28), viewable: h.readUInt32LE(32) === 1 },
        width: h.readUInt32LE(44),
        height: rows,
        stride,
        data: Buffer.from(h.subarray(HEADER_BYTES, size)),
      }
      const rest = h.subarray(size)
      this.chunks = rest.length ? [rest, ...this.chunks.slice(1)] : this.chunks.slice(1)
      this.buffered -= size
      this.frames++
      this.onFrame(frame)
    }
  }

  async stop() {
    this.child.proc.stdin.end()
    await this.child.closed
  }
}

// One frame of a window as the screen shows it.
export async function captureOnce(session, windowId, { height = 900 } = {}) {
  let first
  const got = new Promise((resolve) => { first = resolve })
  const recorder = new FrameRecorder(session, windowId, { height, onFrame: (f) => first(f) })
  try {
    return await Promise.race([got, recorder.child.closed.then(() => { throw new Error('e2e-frames ended without a frame') })])
  } finally {
    await recorder.stop()
  }
}

// ---- what a frame shows

const px = (f, x, y) => {
  const i = y * f.stride + x * 4
  return [f.data[i + 2], f.data[i + 1], f.data[i]]
}
const luma = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b
const near = (a, b, tolerance) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) <= tolerance
const isDesktop = (p) => near(p, DESKTOP, 30)

// The panel's corners are rounded over 5 px; its side margins (border,
// padding and the views' 16 px) hold nothing but the panel's background, the
// same on both sides, so a scroll bar or a squeezed panel shows as a
// difference between the two.
const CORNER = 6
const MARGIN = { from: 2, to: 14 }
const RUN = 16

// The panel's rows: from the top down to the first row whose middle shows the
// desktop. Only the picture says this: the compositor may show the window a
// frame later than the X server reports its new size.
export function panelHeight(f) {
  const mid = Math.floor(f.width / 2)
  for (let y = 0; y < f.height; y++) if (isDesktop(px(f, mid, y))) return y
  return f.height
}

// A row's brightness along its middle (away from the corners).
function rowLuma(f, y) {
  let sum = 0
  let n = 0
  for (let x = 20; x < f.width - 20; x += 4) { sum += luma(px(f, x, y)); n++ }
  return sum / n
}

// The bottom edge: the panel's light border line between the footer above
// and the darker padding below, which is the last row.
function hasBottomEdge(f, h) {
  if (h < 4) return false
  const [above, line, below] = [rowLuma(f, h - 3), rowLuma(f, h - 2), rowLuma(f, h - 1)]
  return line > above + 20 && line > below + 20 && below < above
}

export const NO_PANEL = 'no panel drawn in a shown window'
// Fewer rows than this is no panel (the tray host may shade the top row).
const LEAST_PANEL = 8

// Faults of one frame, as texts; none for a frame of the panel as it should
// be. `heights`: the panel heights this frame may show ({ min, max }).
export function frameFaults(f, { heights } = {}) {
  if (!f.window.viewable || f.height === 0) return []
  const faults = []
  if (f.window.width !== 340) faults.push(`window ${f.window.width} px wide`)
  const h = panelHeight(f)
  if (h < LEAST_PANEL) return [NO_PANEL]
  if (!hasBottomEdge(f, h)) faults.push(`no panel bottom edge (panel ${h} rows, window ${f.window.height} as the X server has it)`)
  if (heights && (h < heights.min - 1 || h > heights.max + 1)) faults.push(`panel ${h} px tall, expected ${heights.min}–${heights.max}`)

  let seeThrough = 0
  let bar = 0
  let blackRun = 0
  let whiteRun = 0
  for (let y = CORNER; y < h - CORNER; y++) {
    let black = 0
    let white = 0
    for (let x = 0; x < f.width; x++) {
      const p = px(f, x, y)
      if (isDesktop(p)) seeThrough++
      black = p[0] === 0 && p[1] === 0 && p[2] === 0 ? black + 1 : 0
      white = p[0] === 255 && p[1] === 255 && p[2] === 255 ? white + 1 : 0
      if (black === RUN) blackRun++
      if (white === RUN) whiteRun++
    }
    for (let x = MARGIN.from; x <= MARGIN.to; x++) {
      if (!near(px(f, x, y), px(f, f.width - 1 - x, y), 24)) bar++
    }
  }
  if (seeThrough) faults.push(`${seeThrough} see-through pixels inside the panel`)
  if (bar) faults.push(`${bar} pixels of a scroll bar or squeezed panel at the right edge`)
  if (blackRun) faults.push(`${blackRun} rows with a run of pure black`)
  if (whiteRun) faults.push(`${whiteRun} rows with a run of pure white`)
  return faults
}

// Judges frames in the order they were taken. A window that has just been
// mapped may show nothing until the panel is first drawn in it (the X server
// maps it before the toolkit draws, a frame at most here): that is the panel
// appearing a frame later, not a flicker. After that, nothing is allowed.
export class FrameJudge {
  constructor() {
    this.awaitingPanel = true
  }

  // The window was hidden before the frames that follow.
  windowHidden() {
    this.awaitingPanel = true
  }

  // The faults of the next frame.
  judge(f, expectations) {
    if (!f.window.viewable) {
      this.awaitingPanel = true
      return []
    }
    const faults = frameFaults(f, expectations)
    if (this.awaitingPanel && faults.length === 1 && faults[0] === NO_PANEL) return []
    this.awaitingPanel = false
    return faults
  }
}

// The columns at the panel's right edge that differ from their mirror image
// at the left edge (a scroll bar drawn over the panel), over rows [from, to).
export function rightEdgeDifference(f, from, to) {
  const columns = new Set()
  let light = 0
  for (let y = from; y < to; y++) {
    for (let x = f.width - 1 - MARGIN.to; x < f.width - 1; x++) {
      const p = px(f, x, y)
      if (!near(p, px(f, f.width - 1 - x, y), 24)) columns.add(x)
      if (luma(p) > 190 && Math.max(...p) - Math.min(...p) < 16) light++
    }
  }
  return { columns: [...columns].sort((a, b) => a - b), light }
}

// ---- artefacts

// A frame as a PNG file.
export function writePng(file, f) {
  const raw = Buffer.alloc(f.height * (1 + f.width * 3))
  for (let y = 0; y < f.height; y++) {
    const row = y * (1 + f.width * 3)
    for (let x = 0; x < f.width; x++) {
      const i = y * f.stride + x * 4
      const o = row + 1 + x * 3
      raw[o] = f.data[i + 2]
      raw[o + 1] = f.data[i + 1]
      raw[o + 2] = f.data[i]
    }
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(f.width, 0)
  ihdr.writeUInt32BE(f.height, 4)
  ihdr.writeUInt8(8, 8)
  ihdr.writeUInt8(2, 9)
  fs.mkdirSync(path.dirname(file), { recursive: true })
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]))
}
