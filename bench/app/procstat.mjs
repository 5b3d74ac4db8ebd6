// CPU time and memory of a process and everything it started, from /proc.

import fs from 'node:fs'

const TICKS_PER_SECOND = 100 // USER_HZ on Linux

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
    const rest = text.slice(text.lastIndexOf(')') + 2).split(' ')
    return { pid, ppid: Number(rest[1]), utime: Number(rest[11]), stime: Number(rest[12]) }
  } catch {
    return null
  }
}

// The process and all its descendants that are alive now.
export function processTree(root) {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((d) => stat(Number(d))).filter(Boolean)
  const children = new Map()
  for (const p of all) {
    if (!children.has(p.ppid)) children.set(p.ppid, [])
    children.get(p.ppid).push(p)
  }
  const out = []
  const walk = (pid) => {
    const self = all.find((p) => p.pid === pid)
    if (self) out.push(self)
    for (const c of children.get(pid) ?? []) walk(c.pid)
  }
  walk(root)
  return out
}

// CPU seconds (user + system) used so far by the tree, per process id.
export function cpuSeconds(root) {
  const perPid = new Map()
  for (const p of processTree(root)) perPid.set(p.pid, (p.utime + p.stime) / TICKS_PER_SECOND)
  return perPid
}

export function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
  } catch {
    return '?'
  }
}

// Sum of the proportional set size of the tree, in KiB.
export function pssKiB(root) {
  let total = 0
  const parts = []
  for (const p of processTree(root)) {
    try {
      const text = fs.readFileSync(`/proc/${p.pid}/smaps_rollup`, 'utf8')
      const kib = Number((text.match(/^Pss:\s+(\d+) kB/m) ?? [])[1] ?? 0)
      total += kib
      parts.push({ pid: p.pid, name: processName(p.pid), kib })
    } catch { /* ended meanwhile */ }
  }
  return { total, parts }
}
