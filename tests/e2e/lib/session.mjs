// One run of the real program on a fresh virtual desktop, with a fresh home
// folder, its own agent socket, a stand-in `defaults` tool whose answer the
// test controls, and the page reachable through DevTools. `close` stops
// everything it started, whatever happened.

import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import net from 'node:net'
import { Desktop } from './display.mjs'
import { X11 } from './x11.mjs'
import { Page } from './devtools.mjs'
import { start, waitUntil, sleep } from './processes.mjs'
import { PROGRAM, ARTIFACTS, ensureArtifacts } from './paths.mjs'
import { FakeAgent } from './agent.mjs'
import { PageClient } from './page_client.mjs'

export const FRONTEND_READY_LOG = 'Frontend ready, starting all forwarding'

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.unref()
    server.on('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

const DEFAULTS_TOOL = (appearanceFile) => `#!/bin/sh
# Answers "defaults read -g AppleInterfaceStyle" from a file the test writes.
if [ "$#" -ne 3 ] || [ "$1" != read ] || [ "$2" != -g ] || [ "$3" != AppleInterfaceStyle ]; then exit 2; fi
if [ "$(cat '${appearanceFile}' 2>/dev/null)" = dark ]; then echo Dark; exit 0; fi
echo "The domain/default pair does not exist" >&2
exit 1
`

// Whether a window sits inside the tray host's panel.
function underTrayer(node, byId) {
  for (let p = node.parent; p; p = byId.get(p)?.parent) {
    if (/"trayer"/i.test(byId.get(p)?.cls ?? '')) return true
  }
  return false
}

export class Session {
  constructor(name) {
    this.name = name
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trelvo-e2e-'))
    this.home = path.join(this.dir, 'home')
    this.socket = path.join(this.dir, 'agent.sock')
    this.bin = path.join(this.dir, 'bin')
    this.appearanceFile = path.join(this.dir, 'appearance')
    for (const d of [this.home, this.bin, path.join(this.dir, 'xdg')]) fs.mkdirSync(d, { recursive: true, mode: 0o700 })
    fs.writeFileSync(path.join(this.bin, 'defaults'), DEFAULTS_TOOL(this.appearanceFile), { mode: 0o755 })
    this.desktop = new Desktop(this.dir)
    this.x = new X11(this.desktop)
    this.agent = null
    this.program = null
    this.page = null
    this.cleanups = []
  }

  // Options: agent (false, or { onConnect: [...] } or { script } for the fake
  // agent, see agent.mjs), dark (bool), focusMode (a preferences file to
  // install), env (extra variables for the program), waitForFrontend (default
  // true), beforeProgram (called with the session once the desktop and the
  // agent are up), keepLogs (write the program's output to the artefacts;
  // default true).
  static async open(name, options = {}) {
    const session = new Session(name)
    session.keepLogs = options.keepLogs ?? true
    try {
      await session.start(options)
    } catch (err) {
      await session.close({ failed: true })
      throw err
    }
    return session
  }

  async start({ agent = false, dark = false, focusMode = null, env = {}, waitForFrontend = true, beforeProgram } = {}) {
    this.setAppearance(dark ? 'dark' : 'light')
    if (focusMode) this.setFocusMode(focusMode)
    await this.desktop.start()
    if (agent) this.agent = await FakeAgent.start(this, agent)
    await beforeProgram?.(this)
    await this.startProgram(env)
    if (waitForFrontend) await this.waitForFrontendReady()
  }

  setAppearance(which) {
    fs.writeFileSync(this.appearanceFile, which)
  }

  // Installs a Control Center preferences file (a path to copy) or removes it (null).
  setFocusMode(source) {
    const prefs = path.join(this.home, 'Library', 'Preferences')
    const target = path.join(prefs, 'com.apple.controlcenter.plist')
    if (source === null) {
      fs.rmSync(target, { force: true })
      return
    }
    fs.mkdirSync(prefs, { recursive: true })
    fs.copyFileSync(source, target)
  }

  programEnv(extra) {
    const env = {
      ...process.env,
      DISPLAY: this.desktop.display,
      HOME: this.home,
      TRELVO_SOCKET: this.socket,
      PATH: `${this.bin}:${process.env.PATH}`,
      QTWEBENGINE_REMOTE_DEBUGGING: String(this.devtoolsPort),
      NO_COLOR: '1',
      TZ: 'UTC',
      XDG_RUNTIME_DIR: path.join(this.dir, 'xdg'),
      QT_QPA_PLATFORM: 'xcb',
    }
    // Without a session bus Qt's tray falls back to XEmbed, which trayer hosts. A bus nobody
    // listens at, not none: then libdbus forks the program to start one, blocking its main thread.
    env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(this.dir, 'no-session-bus')}`
    // Only what the scenario asks for, never what the calling shell has set.
    delete env.SPDLOG_LEVEL
    delete env.BV_DEMO_MODE_ENABLED
    Object.assign(env, extra)
    if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1'
    return env
  }

  async startProgram(extraEnv = {}) {
    if (!fs.existsSync(PROGRAM)) throw new Error(`program not built: ${PROGRAM}`)
    this.devtoolsPort = await freePort()
    this.mainWindowId = null
    this.startedAt = performance.now()
    this.program = start('trelvo', PROGRAM, [], {
      env: this.programEnv(extraEnv),
      cwd: this.dir,
      logFile: path.join(this.dir, 'trelvo.out'),
    })
  }

  async waitForFrontendReady({ timeoutMs = 30_000 } = {}) {
    await this.program.waitForOutput(FRONTEND_READY_LOG, { timeoutMs })
    this.page = await Page.connect(this.devtoolsPort, { timeoutMs })
    // The page is mounted and its tray icon exists once the handshake is done.
    await this.page.waitFor(`!!document.querySelector('#tray-container h1')`, { what: 'the page to draw' })
  }

  // The program's output so far: its log on standard output, and standard error.
  log() {
    return this.program?.output ?? ''
  }

  // The X window of `main`: the program's window that is not its tray icon.
  // Qt makes it only when it is first shown, so before that there is none;
  // once found it is looked at alone (a search takes several tools, slow on a busy machine).
  async mainWindow() {
    if (this.mainWindowId) {
      const info = await this.x.windowInfo(this.mainWindowId)
      if (info) return info
      this.mainWindowId = null
    }
    const found = await this.findMainWindow()
    if (found?.viewable) this.mainWindowId = found.id
    return found
  }

  async findMainWindow() {
    const tree = await this.x.tree()
    const byId = new Map(tree.map((n) => [n.id, n]))
    const candidates = []
    for (const raw of await this.x.windowsOfPid(this.program.pid)) {
      const id = '0x' + Number(raw).toString(16)
      const node = byId.get(id)
      if (!node || underTrayer(node, byId)) continue
      const info = await this.x.windowInfo(id)
      if (info && info.width >= 50 && info.height >= 50) candidates.push(info)
    }
    return candidates.find((c) => c.viewable) ?? candidates[0] ?? null
  }

  async windowShown() {
    return !!(await this.mainWindow())?.viewable
  }

  // The program's windows inside the tray host: its tray icons.
  async trayIcons() {
    const tree = await this.x.tree()
    const ours = new Set((await this.x.windowsOfPid(this.program.pid)).map((raw) => '0x' + Number(raw).toString(16)))
    const byId = new Map(tree.map((n) => [n.id, n]))
    return tree.filter((n) => ours.has(n.id) && underTrayer(n, byId) && n.width > 4 && n.height > 4)
  }

  // The program's icon inside the tray host, with its place on the screen.
  async trayIcon() {
    const [icon] = await this.trayIcons()
    if (!icon) return null
    const info = await this.x.windowInfo(icon.id)
    return info?.viewable ? info : null
  }

  async waitForTrayIcon(timeoutMs = 10_000) {
    return waitUntil(() => this.trayIcon(), { timeoutMs, what: 'the tray icon in the tray host' })
  }

  async waitForWindow(visible, timeoutMs = 10_000) {
    return waitUntil(async () => {
      const w = await this.mainWindow()
      if (!visible) return !w?.viewable ? (w ?? { viewable: false }) : null
      return w?.viewable ? w : null
    }, { timeoutMs, what: `window main to be ${visible ? 'shown' : 'hidden'}` })
  }

  // The view heading and the texts the page shows.
  pageState() {
    return this.page.evaluate(`(() => {
      const q = (s) => document.querySelector(s)
      const all = (s) => [...document.querySelectorAll(s)]
      return {
        heading: q('#tray-container h1')?.textContent?.trim() ?? null,
        description: all('.view-description p').map((p) => p.textContent.trim()),
        deadline: q('.alert-deadline')?.textContent?.trim() ?? null,
        alert: q('.alert p')?.textContent?.trim() ?? null,
        packagesTitle: q('.accordion-title')?.textContent?.trim() ?? null,
        packages: all('.package-row').map((r) => ({
          name: r.querySelector('.package-name')?.textContent.trim(),
          version: r.querySelector('.package-version')?.textContent.trim(),
        })),
        button: q('main button.button')?.textContent?.trim() ?? null,
        footer: q('footer .footer-text')?.textContent ?? null,
        containerWidth: q('#tray-container')?.getBoundingClientRect().width ?? null,
        containerHeight: q('#tray-container')?.getBoundingClientRect().height ?? null,
      }
    })()`)
  }

  async waitForHeading(heading, timeoutMs = 10_000) {
    return waitUntil(async () => {
      const state = await this.pageState()
      return state.heading === heading ? state : null
    }, { timeoutMs, what: `the view "${heading}"` })
  }

  // Waits for the window to be as wide as the panel and exactly as tall as
  // its content, as the page asked; gives the window.
  async waitForWindowFit(timeoutMs = 5000) {
    let last
    try {
      return await waitUntil(async () => {
        const w = await this.mainWindow()
        const content = await this.page.evaluate(`document.getElementById('tray-container')?.clientHeight ?? null`)
        last = { window: w && `${w.width}x${w.height}`, content }
        return w?.width === 340 && w.height === content ? w : null
      }, { timeoutMs, what: 'the window to fit the page' })
    } catch (err) {
      throw new Error(`${err.message} (${JSON.stringify(last)})`)
    }
  }

  // Screen position of the centre of an element of the page.
  async elementCentre(selector) {
    const window = await this.mainWindow()
    const rect = await this.page.evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect()
      return r ? { x: r.x, y: r.y, width: r.width, height: r.height, dpr: devicePixelRatio } : null
    })()`)
    if (!rect) throw new Error(`no element ${selector} on the page`)
    return {
      x: window.x + (rect.x + rect.width / 2) * rect.dpr,
      y: window.y + (rect.y + rect.height / 2) * rect.dpr,
    }
  }

  artifact(file) {
    ensureArtifacts()
    return path.join(ARTIFACTS, file)
  }

  // A picture of the window as the user sees it (from the screen, so
  // transparency shows over the desktop).
  async screenshotWindow(file) {
    const w = await this.mainWindow()
    const out = this.artifact(file)
    if (w?.viewable) {
      await this.x.x('import', ['-window', 'root', '-crop', `${w.width}x${w.height}+${w.x}+${w.y}`, '+repage', out])
    } else {
      fs.writeFileSync(out, await this.page.screenshot())
    }
    return out
  }

  onClose(fn) {
    this.cleanups.push(fn)
  }

  async close({ failed = false } = {}) {
    try { this.page?.close() } catch { /* gone */ }
    await this.program?.stop()
    await this.agent?.stop()
    await this.desktop.stop()
    for (const fn of this.cleanups.reverse()) {
      try { await fn() } catch (err) { console.error(`cleanup failed: ${err.message}`) }
    }
    if (this.program && this.keepLogs) {
      fs.writeFileSync(this.artifact(`${this.name}.log`), this.program.output)
      if (this.agent) fs.writeFileSync(this.artifact(`${this.name}.agent.log`), this.agent.output())
    }
    if (failed) console.error(`[e2e] ${this.name}: logs kept in ${ARTIFACTS}`)
    fs.rmSync(this.dir, { recursive: true, force: true })
  }
}

Object.assign(Session.prototype, PageClient)

export { sleep, waitUntil }
