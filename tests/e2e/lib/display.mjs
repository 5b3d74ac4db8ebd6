// A virtual desktop for one test run: Xvfb on a display number it picks itself
// (-displayfd, so parallel runs never collide), openbox as window manager
// (four virtual desktops), xcompmgr for transparency and trayer as the XEmbed
// tray host.

import { start, run, waitUntil } from './processes.mjs'
import path from 'node:path'

export const SCREEN = { width: 1920, height: 1080 }
export const TRAY_HEIGHT = 24
// Room right of the tray, as a menu bar has, so a window centred under the
// icon fits on the screen.
export const TRAY_MARGIN = 400

export class Desktop {
  // Options, settable until start(): `tray` is false to start without a tray
  // host (see startTray), or how to place it: { align: 'left' | 'center' |
  // 'right', margin (pixels from that edge), height }.
  constructor(dir, { tray = {} } = {}) {
    this.dir = dir
    this.children = []
    this.display = null
    this.tray = tray
    this.trayHost = null
  }

  get env() {
    return { ...process.env, DISPLAY: this.display }
  }

  x(command, args, options = {}) {
    return run(command, args, { env: this.env, ...options })
  }

  async start() {
    const xvfb = start('Xvfb', 'Xvfb', [
      '-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp', '-noreset',
    ], { logFile: path.join(this.dir, 'xvfb.log'), extraFds: ['pipe'] })
    this.children.push(xvfb)
    const number = await new Promise((resolve, reject) => {
      let text = ''
      const timer = setTimeout(() => reject(new Error(`Xvfb did not report a display\n${xvfb.tail()}`)), 10_000)
      xvfb.proc.stdio[3].on('data', (chunk) => {
        text += chunk.toString()
        if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()) }
      })
      xvfb.closed.then(() => { clearTimeout(timer); reject(new Error(`Xvfb exited\n${xvfb.tail()}`)) })
    })
    this.display = `:${number}`
    await waitUntil(async () => (await this.x('xdpyinfo', [], { allowFail: true })).code === 0, { what: 'Xvfb to answer' })

    this.children.push(start('openbox', 'openbox', ['--sm-disable'], { env: this.env, logFile: path.join(this.dir, 'openbox.log') }))
    await waitUntil(async () => {
      const { stdout } = await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { allowFail: true })
      return /window id/.test(stdout)
    }, { what: 'openbox to manage the screen' })

    this.children.push(start('xcompmgr', 'xcompmgr', [], { env: this.env, logFile: path.join(this.dir, 'xcompmgr.log') }))
    await waitUntil(() => this.findWindow(['--name', '^xcompmgr$']), { what: 'xcompmgr to start' })

    if (this.tray !== false) await this.startTray(this.tray)
    return this
  }

  // Starts the tray host (e.g. late, to see the program cope with that).
  async startTray({ align = 'right', margin = TRAY_MARGIN, height = TRAY_HEIGHT } = {}) {
    this.trayHost = start('trayer', 'trayer', [
      '--edge', 'top', '--align', align, '--margin', String(margin), '--widthtype', 'request', '--height', String(height),
      '--transparent', 'false', '--SetDockType', 'true', '--SetPartialStrut', 'true',
    ], { env: this.env, logFile: path.join(this.dir, 'trayer.log') })
    this.children.push(this.trayHost)
    await waitUntil(() => this.findWindow(['--classname', '^trayer$']), { what: 'trayer to start' })
  }

  // The virtual desktop shown now, counted from 0.
  async currentDesktop() {
    return Number((await this.x('xdotool', ['get_desktop'])).stdout.trim())
  }

  async switchDesktop(number) {
    await this.x('xdotool', ['set_desktop', String(number)])
    await waitUntil(async () => (await this.currentDesktop()) === number, { what: `desktop ${number} to be shown` })
  }

  // The virtual desktop a window is on (-1: all of them), or null when it has none.
  async desktopOf(windowId) {
    const { code, stdout } = await this.x('xdotool', ['get_desktop_for_window', String(Number(windowId))], { allowFail: true })
    return code === 0 ? Number(stdout.trim()) : null
  }

  async findWindow(searchArgs) {
    const { stdout } = await this.x('xdotool', ['search', ...searchArgs], { allowFail: true })
    const ids = stdout.split('\n').filter(Boolean)
    return ids.length ? ids : null
  }

  async stop() {
    for (const child of [...this.children].reverse()) await child.stop()
    this.children = []
  }
}
