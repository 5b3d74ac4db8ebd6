// The two programs the benchmark compares, each started as an end-to-end
// session of its own (home folder, DevTools port, for the application also
// the fake agent) on one virtual desktop that outlives them all, so both meet
// the same X server, window manager and tray host.

import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { Desktop } from '../../tests/e2e/lib/display.mjs'
import { Session, freePort } from '../../tests/e2e/lib/session.mjs'
import { X11 } from '../../tests/e2e/lib/x11.mjs'
import { Page } from '../../tests/e2e/lib/devtools.mjs'
import { start } from '../../tests/e2e/lib/processes.mjs'

export const APP_READY_LOG = 'Frontend ready, starting all forwarding'
export const FLOOR_READY_LOG = 'NATIVE page event frontend-ready'

export async function openDesktop() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trelvo-bench-'))
  const desktop = new Desktop(dir)
  try {
    await desktop.start()
  } catch (err) {
    await desktop.stop()
    throw err
  }
  return {
    desktop,
    async close() {
      await desktop.stop()
      fs.rmSync(dir, { recursive: true, force: true })
    },
  }
}

// A session whose start and close leave the shared desktop alone.
class SharedDesktopSession extends Session {
  constructor(name, desktop) {
    super(name)
    this.desktop = Object.assign(Object.create(desktop), { start: async () => desktop, stop: async () => {} })
    this.x = new X11(this.desktop)
    this.keepLogs = false
  }

  static async open(name, desktop, options) {
    const session = new this(name, desktop)
    try {
      await session.start(options)
    } catch (err) {
      await session.close()
      throw err
    }
    return session
  }

  get pid() {
    return this.program.pid
  }

  // Milliseconds from the start of the program to the line that says its page is up.
  async startUpTime({ timeoutMs = 60_000 } = {}) {
    await this.program.waitForOutput(this.readyLog, { timeoutMs })
    return performance.now() - this.startedAt
  }

  // Hides the window as a user does, by clicking elsewhere; false if it stayed.
  async hideWindow() {
    if (!(await this.windowShown())) return true
    await this.x.click(100, 900)
    try {
      await this.waitForWindow(false, 5000)
      return true
    } catch {
      return false
    }
  }

  // Ends the DevTools connection, whose traffic would count as the program's work.
  detachPage() {
    try { this.page?.close() } catch { /* gone */ }
    this.page = null
  }
}

export class AppSession extends SharedDesktopSession {
  get label() { return 'application' }
  get readyLog() { return APP_READY_LOG }
}

export class FloorSession extends SharedDesktopSession {
  static binary = process.env.TRELVO_FLOOR_BIN ?? ''

  get label() { return 'floor' }
  get readyLog() { return FLOOR_READY_LOG }

  // Same environment as the application's: display, home, DevTools port.
  async startProgram(extraEnv = {}) {
    if (!fs.existsSync(FloorSession.binary)) {
      throw new Error(`floor program not built: "${FloorSession.binary}" (set TRELVO_FLOOR_BIN or use bench/app/run.sh)`)
    }
    this.devtoolsPort = await freePort()
    this.startedAt = performance.now()
    this.program = start('floor', FloorSession.binary, [], {
      env: this.programEnv(extraEnv), cwd: this.dir, logFile: path.join(this.dir, 'floor.out'),
    })
  }

  async waitForFrontendReady({ timeoutMs = 30_000 } = {}) {
    await this.program.waitForOutput(FLOOR_READY_LOG, { timeoutMs })
    this.page = await Page.connect(this.devtoolsPort, { timeoutMs })
  }
}
