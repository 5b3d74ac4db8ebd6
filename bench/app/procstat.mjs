// CPU time, wake-ups and memory of a process and everything it started, from
// /proc, per thread where that tells where the time goes.

import fs from 'node:fs'

const TICKS_PER_SECOND = 100 // USER_HZ on Linux

function read(file) {
  try {
    return fs.readFileSync(file, 'utf8')
  } catch {
    return null // ended meanwhile
  }
}

function stat(pid) {
  const text = read(`/proc/${pid}/stat`)
  if (!text) return null
  const rest = text.slice(text.lastIndexOf(')') + 2).split(' ')
  return { pid, ppid: Number(rest[1]) }
}

// The process and all its descendants that are alive now.
export function processTree(root) {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((d) => stat(Number(d))).filter(Boolean)
  const children = new Map()
  for (const p of all) {
    if (!children.has(p.ppid)) children.set(p.ppid, [])
    children.get(p.ppid).push(p.pid)
  }
  const out = []
  const walk = (pid) => {
    out.push(pid)
    for (const c of children.get(pid) ?? []) walk(c)
  }
  if (all.some((p) => p.pid === root)) walk(root)
  return out
}

export function processName(pid) {
  return read(`/proc/${pid}/comm`)?.trim() ?? '?'
}

// One thread's counters: CPU time in seconds (from schedstat, in nanoseconds,
// where the kernel keeps it; else from stat, in ticks) and context switches,
// each of which ends a run of the thread: the count of its wake-ups.
function taskCounters(pid, tid) {
  const dir = `/proc/${pid}/task/${tid}`
  const status = read(`${dir}/status`)
  if (!status) return null
  const field = (name) => Number((status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) ?? [])[1] ?? 0)
  let cpu
  const sched = read(`${dir}/schedstat`)
  if (sched) {
    cpu = Number(sched.split(' ')[0]) / 1e9
  } else {
    const s = read(`${dir}/stat`)
    if (!s) return null
    const rest = s.slice(s.lastIndexOf(')') + 2).split(' ')
    cpu = (Number(rest[11]) + Number(rest[12])) / TICKS_PER_SECOND
  }
  return {
    key: `${pid}/${tid}`,
    process: processName(pid),
    thread: read(`${dir}/comm`)?.trim() ?? '?',
    cpu,
    switches: field('voluntary_ctxt_switches') + field('nonvoluntary_ctxt_switches'),
  }
}

// Counters of every thread of the tree now.
export function snapshot(root) {
  const out = new Map()
  for (const pid of processTree(root)) {
    let tids = []
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`)
    } catch { /* ended meanwhile */ }
    for (const tid of tids) {
      const c = taskCounters(pid, tid)
      if (c) out.set(c.key, c)
    }
  }
  return { at: performance.now(), tasks: out }
}

// What the tree did between two snapshots: CPU seconds, wake-ups, and both
// per thread name ("process/thread", threads of one name added up). Threads
// that ended in between are missing; threads that started count from zero.
export function usage(before, after) {
  const wall = (after.at - before.at) / 1000
  const byName = new Map()
  const tasks = []
  let cpu = 0
  let switches = 0
  for (const [key, a] of after.tasks) {
    const b = before.tasks.get(key)
    const dCpu = a.cpu - (b?.cpu ?? 0)
    const dSwitches = a.switches - (b?.switches ?? 0)
    cpu += dCpu
    switches += dSwitches
    tasks.push({ name: `${a.process}/${a.thread}[${key.split('/')[1]}]`, threads: 1, cpu: dCpu, switches: dSwitches })
    const name = `${a.process}/${a.thread}`
    const entry = byName.get(name) ?? { name, threads: 0, cpu: 0, switches: 0 }
    entry.threads++
    entry.cpu += dCpu
    entry.switches += dSwitches
    byName.set(name, entry)
  }
  const busiest = (list) => list.sort((x, y) => y.switches - x.switches || y.cpu - x.cpu)
  return { wall, cpu, switches, cpuShare: cpu / wall, wakeups: switches / wall, threads: busiest([...byName.values()]), tasks: busiest(tasks) }
}

// Memory of the tree in KiB: proportional (PSS), unique to it (USS: private
// clean and dirty pages) and resident (RSS), with the part of each process.
// PSS splits pages shared with any other process on the machine (the same
// libraries mapped by other programs running meanwhile) and so moves with
// the machine's load; USS does not.
export function memory(root) {
  const total = { pss: 0, uss: 0, rss: 0 }
  const parts = []
  for (const pid of processTree(root)) {
    const text = read(`/proc/${pid}/smaps_rollup`)
    if (!text) continue
    const kib = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) ?? [])[1] ?? 0)
    const part = { pid, name: processName(pid), pss: kib('Pss'), uss: kib('Private_Clean') + kib('Private_Dirty'), rss: kib('Rss') }
    for (const k of Object.keys(total)) total[k] += part[k]
    parts.push(part)
  }
  return { ...total, parts }
}
