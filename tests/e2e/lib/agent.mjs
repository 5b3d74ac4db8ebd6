// The fake agent as a scenario drives it: its own process (build/e2e-agent)
// on the session's socket, told over its standard input what to send and
// asked what it has heard. Stopping it is a process ending, as when the real
// agent goes away.

import fs from 'node:fs'
import path from 'node:path'
import { start, waitUntil } from './processes.mjs'
import { E2E_AGENT } from './paths.mjs'

const TYPES = { reboot: 'Reboot', patch: 'PatchPolicy', unspecified: 'Unspecified', branding: 'BrandingUpdate' }
const STATUSES = { pending: 'Pending', in_progress: 'InProgress', failed: 'Failed', awaiting: 'Awaiting', unspecified: 'Unspecified' }

// A notification of the tests ({ id, type, status, deadline, lastReminded,
// customMessage, dnd, packages: [{ name, version, first_party }] }, times in
// Unix seconds, null or absent for none) in the fake agent's script form.
export function wireNotification(n) {
  const out = { id: n.id, type: TYPES[n.type ?? 'reboot'], status: STATUSES[n.status ?? 'pending'] }
  out.created_at = { unix: n.created ?? Math.floor(Date.now() / 1000) - 600 }
  if (n.lastReminded != null) out.last_reminded_at = { unix: n.lastReminded }
  if (n.deadline != null) out.deadline_at = { unix: n.deadline }
  if (n.customMessage != null) out.custom_message = n.customMessage
  if (n.dnd != null) out.do_not_disturb = n.dnd
  out.packages = (n.packages ?? []).map((p) => ({ name: p.name, version: p.version, is_first_party: !!p.first_party }))
  return out
}

// Script items: { notifications: [...] } is one batch, { branding: text } one command.
function script(items) {
  const out = { notifications: [], commands: [] }
  for (const item of items) {
    if (item.notifications) out.notifications.push({ action: 0, notifications: item.notifications.map(wireNotification) })
    if (item.branding !== undefined) out.commands.push({ set_branding_message: item.branding })
  }
  return out
}

export class FakeAgent {
  // `onConnect`: script items (above); `script`: a whole script in the fake
  // agent's own form instead (as tests/fixtures/agent/sample.json).
  constructor(session, { onConnect = [], script = null }) {
    this.session = session
    this.onConnect = onConnect
    this.script = script
    this.nextId = 1
    this.runs = 0
    this.previousOutput = ''
  }

  static async start(session, options) {
    const agent = new FakeAgent(session, options)
    await agent.launch()
    return agent
  }

  async launch() {
    if (!fs.existsSync(E2E_AGENT)) throw new Error(`fake agent driver not built: ${E2E_AGENT}`)
    this.runs++
    // The current state is there before the first connection can come.
    const initial = this.script ? ['--initial', JSON.stringify(this.script)]
      : this.onConnect.length ? ['--initial', JSON.stringify(script(this.onConnect))] : []
    this.child = start(`e2e-agent#${this.runs}`, E2E_AGENT, ['--socket', this.session.socket, ...initial], {
      stdin: 'pipe', logFile: path.join(this.session.dir, 'agent.out'),
    })
    this.consumed = 0
    await this.child.waitForOutput('"listening"', { timeoutMs: 10_000 })
  }

  // One request; resolves with its answer.
  async request(body, timeoutMs = 10_000) {
    if (!this.child) throw new Error('the fake agent is stopped')
    const id = this.nextId++
    this.child.send(JSON.stringify({ ...body, id }))
    const match = await this.child.waitForOutput(new RegExp(`^\\{.*"id":${id}[,}].*$`, 'm'), { timeoutMs })
    const answer = JSON.parse(match[0])
    if (answer.error) throw new Error(`fake agent: ${answer.error}`)
    return answer
  }

  // Waits until the program has both streams open.
  waitForStreams({ timeoutMs = 15_000 } = {}) {
    return waitUntil(async () => {
      const s = await this.request({ streams: true })
      return s.notifications > 0 && s.commands > 0 ? s : null
    }, { timeoutMs, intervalMs: 25, what: 'the program to open both agent streams' })
  }

  // Resolves once the agent has taken `count` more calls than `from` (a
  // count from callsTaken): the link's probes come one after another, so
  // this is the way to let some of them pass.
  async callsTaken() {
    return (await this.request({ streams: true })).calls
  }

  waitForCalls(from, count, { timeoutMs = 20_000 } = {}) {
    return waitUntil(async () => (await this.callsTaken()) >= from + count, {
      timeoutMs, intervalMs: 100, what: `the agent to take ${count} more calls`,
    })
  }

  async sendNotifications(notifications, { waitForStreams = true } = {}) {
    if (waitForStreams) await this.waitForStreams()
    const { streams } = await this.request({ send: script([{ notifications }]) })
    if (streams < 1) throw new Error('no notifications stream took the batch')
    return streams
  }

  // Like sendNotifications, without waiting for the streams; also says when
  // the agent handed the batch over (Unix epoch, milliseconds).
  async sendNotificationsTimed(notifications) {
    const { streams, sent_at: sentAt } = await this.request({ send: script([{ notifications }]) })
    if (streams < 1) throw new Error('no notifications stream took the batch')
    return { streams, sentAt }
  }

  async sendBranding(text) {
    await this.waitForStreams()
    return (await this.request({ send: script([{ branding: text }]) })).streams
  }

  // From now on `rate` batches a second for `seconds`, each one restart
  // notification "prefix-N" with the custom message "prefix N"; the agent
  // sends them from a thread of its own while it answers requests.
  async flood({ rate, seconds, prefix = 'flood' }) {
    await this.waitForStreams()
    await this.request({ flood: { rate, seconds, prefix } })
  }

  // { sent, done, last } of the flood.
  floodStatus() {
    return this.request({ flood_status: true })
  }

  // Accepts heard so far: [{ id, username, realName }].
  async accepts() {
    const { accepts } = await this.request({ accepts: true })
    return accepts.map((a) => ({ id: a.id, username: a.username, realName: a.real_name }))
  }

  // From now on accepts are heard at once and answered `ms` later.
  async delayAccepts(ms) {
    await this.request({ accept_delay: ms })
  }

  waitForAccept(id, { timeoutMs = 10_000 } = {}) {
    return waitUntil(async () => (await this.accepts()).find((a) => a.id === id), {
      timeoutMs, what: `the agent to hear an accept of ${id}`,
    })
  }

  // The agent goes away at once, as when its process is killed.
  async stop() {
    if (!this.child) return
    await this.child.stop({ signal: 'SIGKILL' })
    this.previousOutput += this.child.output
    this.child = null
  }

  // A new agent process on the same socket path; `onConnect`, when given,
  // is its current state from now on.
  async restart({ onConnect } = {}) {
    if (onConnect) this.onConnect = onConnect
    await this.launch()
  }

  output() {
    return this.previousOutput + (this.child?.output ?? '')
  }
}
