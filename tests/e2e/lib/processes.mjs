// Child processes of a test run: started in their own process group so that
// everything a child starts (the web engine's helpers) ends with it, and
// stopped on every way out, a failed assertion or Ctrl-C included.

import { spawn, execFile } from 'node:child_process'
import fs from 'node:fs'

const running = new Set()

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal)
  } catch {
    try { child.kill(signal) } catch { /* already gone */ }
  }
}

// Last resort when the test process itself goes away: nothing may outlive it.
process.on('exit', () => {
  for (const child of running) killGroup(child, 'SIGKILL')
})
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    for (const child of running) killGroup(child, 'SIGKILL')
    process.exit(128 + (signal === 'SIGINT' ? 2 : signal === 'SIGTERM' ? 15 : 1))
  })
}

// A started child with its output kept (in memory and in `logFile`), both
// streams drained so that a chatty child never blocks.
export class Child {
  // `binaryStdout`: standard output is the caller's to read (not kept as text).
  constructor(name, command, args, { env = process.env, cwd, logFile, stdin = 'ignore', extraFds = [], binaryStdout = false } = {}) {
    this.name = name
    this.output = ''
    this.exited = false
    this.exitCode = null
    this.exitSignal = null
    this.waiters = []
    this.log = logFile ? fs.createWriteStream(logFile, { flags: 'a' }) : null
    this.proc = spawn(command, args, {
      env, cwd, detached: true, stdio: [stdin, 'pipe', 'pipe', ...extraFds],
    })
    this.pid = this.proc.pid
    running.add(this.proc)
    const take = (chunk) => {
      const text = chunk.toString('utf8')
      this.output += text
      this.log?.write(chunk)
      for (const waiter of [...this.waiters]) waiter()
    }
    if (!binaryStdout) this.proc.stdout.on('data', take)
    this.proc.stderr.on('data', take)
    this.closed = new Promise((resolve) => {
      this.proc.on('close', (code, signal) => {
        this.exited = true
        this.exitCode = code
        this.exitSignal = signal
        running.delete(this.proc)
        this.log?.end()
        for (const waiter of [...this.waiters]) waiter()
        resolve()
      })
    })
    this.proc.on('error', (err) => {
      this.output += `\n[harness] ${name} failed to start: ${err.message}\n`
    })
  }

  // Writes a line to the child's standard input (when started with stdin 'pipe').
  send(line) {
    this.proc.stdin.write(line.endsWith('\n') ? line : line + '\n')
  }

  // Resolves with the match once `pattern` (text or RegExp) shows in the output
  // after `from` (an offset into the output).
  waitForOutput(pattern, { timeoutMs = 10_000, from = 0 } = {}) {
    const test = () => {
      const text = this.output.slice(from)
      if (typeof pattern === 'string') return text.includes(pattern) ? pattern : null
      const m = text.match(pattern)
      return m
    }
    return new Promise((resolve, reject) => {
      const check = () => {
        const m = test()
        if (m) { done(); resolve(m); return }
        if (this.exited) { done(); reject(new Error(`${this.name} exited (code ${this.exitCode}, signal ${this.exitSignal}) before printing ${pattern}\n${this.tail()}`)) }
      }
      const timer = setTimeout(() => {
        done()
        reject(new Error(`${this.name} did not print ${pattern} within ${timeoutMs} ms\n${this.tail()}`))
      }, timeoutMs)
      const done = () => {
        clearTimeout(timer)
        this.waiters = this.waiters.filter((w) => w !== check)
      }
      this.waiters.push(check)
      check()
    })
  }

  tail(lines = 40) {
    return this.output.split('\n').slice(-lines).join('\n')
  }

  // SIGTERM to the whole group, SIGKILL after `graceMs`; resolves once it is gone.
  async stop({ signal = 'SIGTERM', graceMs = 3000 } = {}) {
    if (this.exited) return
    killGroup(this.proc, signal)
    const timer = setTimeout(() => killGroup(this.proc, 'SIGKILL'), graceMs)
    await this.closed
    clearTimeout(timer)
    // The group may hold helpers that outlive the leader for a moment.
    killGroup(this.proc, 'SIGKILL')
  }
}

export function start(name, command, args, options) {
  return new Child(name, command, args, options)
}

// Runs a short command to completion; rejects on a non-zero exit unless `allowFail`.
export function run(command, args, { env = process.env, timeoutMs = 10_000, allowFail = false, encoding = 'utf8' } = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { env, timeout: timeoutMs, encoding, maxBuffer: 64 * 1024 * 1024 }, (err, stdout, stderr) => {
      const code = err ? (typeof err.code === 'number' ? err.code : 1) : 0
      if (err && !allowFail) {
        reject(new Error(`${command} ${args.join(' ')} failed (${err.code ?? err.signal}): ${stderr || err.message}`))
        return
      }
      resolve({ code, stdout, stderr })
    })
  })
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Polls `probe` until it returns a truthy value; rejects with `what` after `timeoutMs`.
export async function waitUntil(probe, { timeoutMs = 10_000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs
  let last
  for (;;) {
    try {
      const value = await probe()
      if (value) return value
      last = value
    } catch (err) {
      last = err
    }
    if (Date.now() > deadline) {
      const detail = last instanceof Error ? `: ${last.message}` : last === undefined ? '' : ` (last: ${JSON.stringify(last)})`
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${detail}`)
    }
    await sleep(intervalMs)
  }
}

