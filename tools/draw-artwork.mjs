#!/usr/bin/env node
// Draws the page's logo artwork: the tray images (44 x 44, light and dark
// sets, pending variant, 12 loading frames), the 275 x 275 colour logo and
// the two icon files. Output is deterministic, so re-running it changes no
// committed file unless the drawing changes.
//
// Usage: node tools/draw-artwork.mjs [output folder]
//   default: web/public/assets/brevint-logo next to this script's repository.

import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { deflateSync } from 'node:zlib'

const here = dirname(fileURLToPath(import.meta.url))
const outDir = resolve(process.argv[2] ?? join(here, '..', 'web', 'public', 'assets', 'brevint-logo'))

const TRAY_SIZE = 44
const LOGO_SIZE = 275
const ICON_SIZES = [256, 64, 48, 32, 16]
const LOADING_FRAMES = 12
const PENDING_RED = [255, 59, 48]

// ---------------------------------------------------------------- shapes
// Shapes are signed distance functions in unit space: the picture spans
// [-1, 1] on both axes, y grows downwards, negative distance is inside.

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v))

function circle(cx, cy, r) {
  return (x, y) => Math.hypot(x - cx, y - cy) - r
}

// A square with rounded corners turned by 45 degrees: the mark's diamond.
function diamond(half, radius) {
  return (x, y) => {
    const u = Math.abs((x + y) / Math.SQRT2)
    const v = Math.abs((x - y) / Math.SQRT2)
    const qx = u - half + radius
    const qy = v - half + radius
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius
  }
}

function roundedSquare(half, radius) {
  return (x, y) => {
    const qx = Math.abs(x) - half + radius
    const qy = Math.abs(y) - half + radius
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius
  }
}

const outline = (shape, width) => (x, y) => Math.abs(shape(x, y)) - width / 2
const union = (...shapes) => (x, y) => Math.min(...shapes.map((s) => s(x, y)))
const subtract = (shape, hole) => (x, y) => Math.max(shape(x, y), -hole(x, y))

// The mark: a diamond ring around a solid centre diamond.
const markRing = outline(diamond(0.74, 0.16), 0.2)
const markCore = diamond(0.3, 0.08)
const mark = union(markRing, markCore)

// ---------------------------------------------------------------- raster

// A layer is a shape with a colour function; later layers paint over earlier.
function render(size, layers) {
  const rgba = new Float64Array(size * size * 4)
  const pixel = 2 / size // one pixel in unit space
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const x = ((px + 0.5) / size) * 2 - 1
      const y = ((py + 0.5) / size) * 2 - 1
      let r = 0, g = 0, b = 0, a = 0
      for (const layer of layers) {
        const coverage = clamp(0.5 - layer.shape(x, y) / pixel, 0, 1)
        if (coverage === 0) continue
        const [cr, cg, cb, ca] = layer.colour(x, y)
        if (layer.erase) {
          // Punches a transparent gap into what lies below.
          const keep = 1 - coverage * ca
          r *= keep; g *= keep; b *= keep; a *= keep
          continue
        }
        const la = coverage * ca
        r = cr * la + r * (1 - la)
        g = cg * la + g * (1 - la)
        b = cb * la + b * (1 - la)
        a = la + a * (1 - la)
      }
      const i = (py * size + px) * 4
      rgba[i] = r; rgba[i + 1] = g; rgba[i + 2] = b; rgba[i + 3] = a
    }
  }
  // Premultiplied floats to straight 8-bit RGBA.
  const out = Buffer.alloc(size * size * 4)
  for (let i = 0; i < size * size; i++) {
    const a = rgba[i * 4 + 3]
    for (let c = 0; c < 3; c++) out[i * 4 + c] = a > 0 ? Math.round(clamp(rgba[i * 4 + c] / a, 0, 255)) : 0
    out[i * 4 + 3] = Math.round(a * 255)
  }
  return out
}

const solid = (rgb, alpha = 1) => () => [...rgb, alpha]

// ---------------------------------------------------------------- PNG / ICO

const CRC_TABLE = (() => {
  const table = new Uint32Array(256)
  for (let n = 0; n < 256; n++) {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    table[n] = c >>> 0
  }
  return table
})()

function crc32(buf) {
  let c = 0xffffffff
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'ascii')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

function encodePng(size, rgba) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(size, 0)
  header.writeUInt32BE(size, 4)
  header[8] = 8 // bit depth
  header[9] = 6 // colour type RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1))
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4)
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

// An icon file whose images are PNG streams (readable by every current system).
function encodeIco(images) {
  const header = Buffer.alloc(6)
  header.writeUInt16LE(1, 2) // type: icon
  header.writeUInt16LE(images.length, 4)
  const entries = []
  let offset = 6 + 16 * images.length
  for (const { size, png } of images) {
    const entry = Buffer.alloc(16)
    entry[0] = size >= 256 ? 0 : size
    entry[1] = size >= 256 ? 0 : size
    entry.writeUInt16LE(1, 4) // colour planes
    entry.writeUInt16LE(32, 6) // bits per pixel
    entry.writeUInt32LE(png.length, 8)
    entry.writeUInt32LE(offset, 12)
    offset += png.length
    entries.push(entry)
  }
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)])
}

// ---------------------------------------------------------------- pictures

// The mark fills 88 % of the tray image, leaving room for the menu bar.
const TRAY_SCALE = 0.88
const scaled = (shape, s) => (x, y) => shape(x / s, y / s) * s

function trayPlain(ink) {
  return [{ shape: scaled(mark, TRAY_SCALE), colour: solid(ink) }]
}

function trayPending(ink) {
  const badge = circle(0.62, -0.62, 0.3)
  const gap = circle(0.62, -0.62, 0.44)
  return [
    { shape: scaled(mark, TRAY_SCALE), colour: solid(ink) },
    { shape: gap, colour: solid([0, 0, 0]), erase: true },
    { shape: badge, colour: solid(PENDING_RED) },
  ]
}

// Twelve dots on a circle around the core; the brightest one moves a
// twelfth of a turn per frame, the others trail behind it.
function trayLoading(ink, frame) {
  const layers = [{ shape: scaled(markCore, TRAY_SCALE), colour: solid(ink) }]
  for (let k = 0; k < LOADING_FRAMES; k++) {
    const angle = ((frame - k) / LOADING_FRAMES) * 2 * Math.PI - Math.PI / 2
    const alpha = 1 - (k / LOADING_FRAMES) * 0.85
    layers.push({ shape: circle(0.74 * Math.cos(angle), 0.74 * Math.sin(angle), 0.11), colour: solid(ink, alpha) })
  }
  return layers
}

const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t)

function colourLogo(background) {
  return [
    { shape: roundedSquare(0.94, 0.24), colour: background },
    { shape: scaled(mark, 0.62), colour: solid([255, 255, 255]) },
  ]
}

const oceanToMint = (x, y) => [...mix([0, 103, 192], [55, 242, 152], clamp((x + y + 2) / 4, 0, 1)), 1]
const grey = solid([142, 142, 147])

// ---------------------------------------------------------------- output

function write(path, bytes) {
  const full = join(outDir, path)
  mkdirSync(dirname(full), { recursive: true })
  writeFileSync(full, bytes)
}

const png = (size, layers) => encodePng(size, render(size, layers))
const ico = (layers) => encodeIco(ICON_SIZES.map((size) => ({ size, png: png(size, layers) })))

for (const [mode, ink] of [['light-mode', [0, 0, 0]], ['dark-mode', [255, 255, 255]]]) {
  write(`${mode}/bv-logo.png`, png(TRAY_SIZE, trayPlain(ink)))
  write(`${mode}/bv-logo-pending.png`, png(TRAY_SIZE, trayPending(ink)))
  for (let frame = 0; frame < LOADING_FRAMES; frame++) {
    write(`${mode}/loading/bv-logo-loading-${frame}.png`, png(TRAY_SIZE, trayLoading(ink, frame)))
  }
}
write('bv-logo.png', png(LOGO_SIZE, colourLogo(oceanToMint)))
write('icon.ico', ico(colourLogo(oceanToMint)))
write('bv-logo-gray.ico', ico(colourLogo(grey)))
console.log(`artwork written to ${outDir}`)
