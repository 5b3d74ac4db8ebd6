// With focus mode on (the Control Center preferences file in the test home),
// a batch that honours it reaches the page without popping the window up,
// unless its deadline is within five minutes.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { Session } from '../lib/session.mjs'
import { FIXTURES } from '../lib/paths.mjs'
import { nowSeconds, deadlineText, normaliseBlanks } from '../lib/expect.mjs'

let session
before(async () => {
  session = await Session.open('focus_mode', {
    agent: { onConnect: [] },
    focusMode: path.join(FIXTURES, 'focus', 'visible_true.xml.plist'),
  })
})
after(async () => { await session?.close() })

// The page asks for the reminder before it draws the batch, so once the view
// shows, a reminder would already have been shown: the program says whether
// it has shown the window, whatever the X server has done with it yet.
async function shownByTheProgram() {
  const answer = await session.invoke('plugin:window|is_visible', { label: 'main' })
  assert.equal(answer.ok, true, JSON.stringify(answer))
  return answer.value
}

test('focus mode holds back a reminder whose deadline is far', { timeout: 60_000 }, async () => {
  const now = nowSeconds()
  await session.agent.sendNotifications([
    { id: 'quiet-1', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now - 5, dnd: true, packages: [] },
  ])
  const state = await session.waitForHeading('Restart Required')
  assert.equal(normaliseBlanks(state.deadline), deadlineText(now + 3600))
  assert.equal(await shownByTheProgram(), false, 'the window popped up in focus mode')
  assert.equal(await session.windowShown(), false, 'the window popped up in focus mode')
  assert.match(session.log(), /Focus mode is enabled, checking first notification/)
})

test('a deadline within five minutes pops the window up all the same', { timeout: 60_000 }, async () => {
  const now = nowSeconds()
  await session.agent.sendNotifications([
    { id: 'urgent-2', type: 'patch', status: 'pending', deadline: now + 120, lastReminded: now - 5, dnd: true, packages: [] },
  ])
  await session.waitForWindow(true)
  const state = await session.waitForHeading('Updates Required')
  assert.equal(normaliseBlanks(state.deadline), deadlineText(now + 120))
  assert.match(session.log(), /Notification urgent-2 deadline is within 5 minutes, bypassing DND/)
})

test('without the preferences file the same far batch pops up', { timeout: 60_000 }, async () => {
  // Hide the window first with a click on the empty desktop.
  await session.x.click(300, 700)
  await session.waitForWindow(false)
  session.setFocusMode(null)
  const now = nowSeconds()
  await session.agent.sendNotifications([
    { id: 'loud-3', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now - 5, dnd: true, packages: [] },
  ])
  await session.waitForHeading('Restart Required')
  await session.waitForWindow(true)
})
