// Small figures over samples, and how the benchmark writes them.

import fs from 'node:fs'
import os from 'node:os'

export const quantile = (values, q) => {
  if (!values.length) return NaN
  const s = [...values].sort((a, b) => a - b)
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))]
}
export const median = (values) => {
  const s = [...values].sort((a, b) => a - b)
  const mid = Math.floor(s.length / 2)
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2
}

export const ms = (v) => (Number.isFinite(v) ? `${v.toFixed(v < 10 ? 2 : 1)} ms` : '—')
export const mib = (kib) => (Number.isFinite(kib) ? `${(kib / 1024).toFixed(1)} MiB` : '—')

export function summary(values, unit = ms) {
  if (!values.length) return 'no samples'
  return `median ${unit(median(values))}, p99 ${unit(quantile(values, 0.99))}, min ${unit(Math.min(...values))}, ` +
    `max ${unit(Math.max(...values))} (n=${values.length})`
}

// The spread of repeated runs, as a share of their median: how far to trust one figure.
export function spread(values) {
  if (values.length < 2) return ''
  const m = median(values)
  if (!m) return ''
  return ` (runs ${values.map((v) => +v.toPrecision(3)).join(', ')}; spread ±${(50 * (Math.max(...values) - Math.min(...values)) / m).toFixed(0)} %)`
}

export const ratio = (app, floor) => (Number.isFinite(app) && Number.isFinite(floor) && floor > 0 ? `${(app / floor).toFixed(2)}×` : '—')

export function loadAverage() {
  return fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
}

export function machine() {
  const cpu = (fs.readFileSync('/proc/cpuinfo', 'utf8').match(/model name\s*:\s*(.*)/) ?? [])[1] ?? os.cpus()[0]?.model
  return `${os.cpus().length} CPUs, ${cpu}, ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB memory, ${os.type()} ${os.release()}`
}

// A Markdown table: rows of cells, the first row the heading.
export function table(rows) {
  const [head, ...body] = rows
  const line = (cells) => `| ${cells.join(' | ')} |`
  return [line(head), line(head.map(() => '---')), ...body.map(line)].join('\n')
}
