// A press of the user's is never turned away for want of a worker: with
// many more accepts waiting for a stopped agent than the task pool has
// workers, a real click on Restart Now waits its turn behind them, and once
// the agent answers it reaches the agent and the view moves on.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'

let session
before(async () => {
  session = await Session.open('press_waits', { agent: { onConnect: [] } })
  await session.installPageClient()
})
after(async () => { await session?.close() })

// Runs `body` (the text of an async function of `invoke`) in the page.
function inPage(body) {
  return session.page.evaluate(`(async (invoke) => { ${body} })(window.__e2e.invoke)`, { timeoutMs: 60_000 })
}

test('a press of Restart Now behind accepts the agent holds waits its turn and reaches the agent', { timeout: 180_000 }, async () => {
  const now = nowSeconds()
  await session.agent.sendNotifications([
    { id: 'pressed-behind', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now - 30, dnd: false, packages: [] },
  ])
  await session.waitForWindow(true)
  await session.waitForHeading('Restart Required')
  const logged = session.log().length
  const agent = session.agent.child.pid
  process.kill(agent, 'SIGSTOP')
  let resumed = false
  try {
    // Many more accepts than the task pool has workers; a call answered after
    // them shows the native side has taken them all.
    await inPage(`
      window.__held = []
      for (let i = 0; i < 100; i++) {
        invoke('dismiss_notification', { notificationId: 'held-' + i }).then((a) => { window.__held[i] = a })
      }
      const after = await invoke('plugin:app|name', {})
      if (!after.ok) throw new Error(after.error)`)
    // What the page hands to the bridge shows when the press has gone out.
    await inPage(`
      window.__pressed = false
      addEventListener('message', (e) => {
        const d = e.data
        if (d && d.kind === 'call' && d.name === 'dismiss_notification' && d.args.includes('pressed-behind')) window.__pressed = true
      })`)
    const at = await session.elementCentre('main button.button')
    assert.equal((await session.pageState()).button, 'Restart Now')
    await session.x.click(at.x, at.y)
    await waitUntil(() => inPage('return window.__pressed || null'), { what: 'the press to go out' })
    // A call after it is answered, and the press is not: it waits its turn.
    await inPage(`const a = await invoke('plugin:app|name', {}); if (!a.ok) throw new Error(a.error)`)
    assert.equal((await session.pageState()).heading, 'Restart Required', 'the press was turned away')
    assert.equal(await inPage('return window.__held.filter(Boolean).length'), 0, 'an accept was answered while the agent was stopped')
    process.kill(agent, 'SIGCONT')
    resumed = true
    await session.agent.waitForAccept('pressed-behind', { timeoutMs: 60_000 })
    await session.waitForHeading('Preparing for Restart', 30_000)
  } finally {
    if (!resumed) process.kill(agent, 'SIGCONT')
  }
  const held = await waitUntil(() => inPage(`
    const done = window.__held.filter(Boolean)
    return done.length === 100 ? done : null`), { timeoutMs: 90_000, what: 'every held accept to be answered' })
  assert.deepEqual([...new Set(held.map((a) => a.ok))], [true])
  assert.doesNotMatch(session.log().slice(logged), /pool is busy/)
})
