// The agent sends its current state on every stream it opens: at start-up
// that state reaches the page once. The agent goes away and comes back while
// the page is up: the link recovers on its own and a later batch reaches the
// page exactly once.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'

const startedAt = nowSeconds()
const atStart = { id: 'at-start', type: 'reboot', status: 'pending', deadline: startedAt + 3600, lastReminded: startedAt, dnd: false, packages: [] }

let session
before(async () => {
  session = await Session.open('agent_restart', { agent: { onConnect: [{ notifications: [atStart] }, { branding: 'Managed by IT' }] } })
})
after(async () => { await session?.close() })

// Records of the native side emitting a batch that holds the notification `id`.
const emitted = (id) => session.log().split('\n').filter((line) => line.includes('Emitting notifications:') && line.includes(`id: "${id}"`)).length

const brandings = () => session.log().split('\n').filter((line) => line.includes('Emitting branding command: Managed by IT')).length

test('the current state sent when the streams open reaches the page once', { timeout: 60_000 }, async () => {
  await session.waitForHeading('Restart Required')
  await session.program.waitForOutput('Services restarted!, healthy: true', { timeoutMs: 15_000 })
  // Past two more probe turns (three calls: one may be the health task's),
  // when a second pair of streams would have brought it again.
  await session.agent.waitForCalls(await session.agent.callsTaken(), 3)
  assert.equal(emitted('at-start'), 1, 'the current state was emitted more than once')
  assert.equal(brandings(), 1, 'the branding command was emitted more than once')
})

test('a batch after an agent restart arrives exactly once', { timeout: 90_000 }, async () => {
  const now = nowSeconds()
  await session.countPageEvents('notification')

  await session.agent.sendNotifications([
    { id: 'before-restart', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now, dnd: false, packages: [] },
  ])
  await session.waitForHeading('Restart Required')

  const gone = session.log().length
  await session.agent.stop()
  // The link notices: a probe fails while the agent is away.
  await session.program.waitForOutput('Error sending request to GRPC health check', { from: gone, timeoutMs: 10_000 })
  const from = session.log().length
  await session.agent.restart()
  // The link says it is back once its probe succeeded and it renewed the streams.
  await session.program.waitForOutput('Services restarted!, healthy: true', { from, timeoutMs: 15_000 })
  await session.agent.waitForStreams()

  await session.agent.sendNotifications([
    { id: 'after-restart', type: 'patch', status: 'pending', deadline: now + 7200, lastReminded: now, dnd: false, packages: [] },
  ])
  await session.waitForHeading('Updates Required', 15_000)
  // Room for a duplicate from a forwarder that should have been replaced
  // (past the next probes, which could restart the streams once more).
  await session.agent.waitForCalls(await session.agent.callsTaken(), 3)
  assert.equal(emitted('after-restart'), 1, 'the native side emitted the batch more than once')
  const seen = await session.pageEvents('notification')
  assert.equal(seen.filter((p) => JSON.stringify(p).includes('after-restart')).length, 1, 'the page handled the batch more than once')
})

async function pressButton(label) {
  const at = await session.elementCentre('main button.button')
  assert.equal((await session.pageState()).button, label)
  await session.x.click(at.x, at.y)
}

// After a press the page shows a view of its own; the agent's next batch
// decides the view again, also when it is the state the agent had before,
// re-sent byte for byte on a new stream. Whichever way the press went, the
// page ends on the restart view.
for (const { name, agentAway, afterPress } of [
  { name: 'a press that fails while the agent restarts', agentAway: true, afterPress: 'Issue Detected' },
  { name: 'a press that is accepted, then the agent restarts', agentAway: false, afterPress: 'Preparing for Restart' },
]) {
  test(`${name} ends on the restart view the re-sent state asks for`, { timeout: 90_000 }, async () => {
    const now = nowSeconds()
    const id = `pending-${agentAway ? 'a' : 'b'}`
    // Every field fixed, so that each agent sends the very same bytes.
    const pending = { id, type: 'reboot', status: 'pending', created: now - 600, deadline: now + 3600, lastReminded: now, dnd: false, customMessage: id, packages: [] }
    const state = [{ notifications: [pending] }]
    const showsIt = async () => {
      const shown = await session.waitForHeading('Restart Required', 20_000)
      assert.deepEqual(shown.description, [id])
    }
    // The agent comes back with this state: the one the page was given.
    await session.agent.stop()
    await session.agent.restart({ onConnect: state })
    await waitUntil(async () => (await session.pageState()).description.includes(id), { what: `the page to show ${id}` })
    await session.waitForWindow(true)

    if (agentAway) {
      await session.agent.stop()
      await pressButton('Restart Now')
      await session.waitForHeading(afterPress)
    } else {
      await pressButton('Restart Now')
      await session.agent.waitForAccept(pending.id)
      await session.waitForHeading(afterPress)
      await session.agent.stop()
    }
    await session.agent.restart({ onConnect: state })
    await showsIt()
  })
}
