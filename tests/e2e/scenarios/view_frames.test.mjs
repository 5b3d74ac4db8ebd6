// Every frame the screen shows while the window changes: each of the six
// views to each other one it can reach, the package list opened and closed,
// and a reminder over a hidden window, in the light and the dark appearance.
// Each frame must show one panel whole, 340 px wide, with its bottom edge: no
// scroll bar beside it, nothing black, white or see-through inside it, and
// only as tall as the view before or after the change. The frames of a
// failing change are kept in build/e2e-artifacts/view_frames/.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'
import { FrameJudge, FrameRecorder, paintDesktop, writePng } from '../lib/frames.mjs'

// The window's column down to below the tallest panel (the open list).
const CAPTURE_HEIGHT = 760
// Frames of one change kept for judging; a change that lasts longer is
// judged as it goes, without the height check.
const KEPT_FRAMES = 150
// After the window fits, frames are taken a little longer: a late frame of
// the old panel would show there. At least this long, and this many frames
// taken after the fit, however slowly a busy machine takes them.
const TRAILING_MS = 150
const TRAILING_FRAMES = 3
const SAVED_CHANGES = 8

const packages = (n) => Array.from({ length: n }, (_, i) => ({ name: `Package ${i + 1}`, version: `${i + 1}.0`, first_party: false }))

// A batch that shows `view` (from any view that is not in progress, for the
// two in-progress views).
function batchFor(view, { packageCount = 3 } = {}) {
  const now = nowSeconds()
  const base = { id: `frames-${view}`, deadline: now + 3600, lastReminded: now, dnd: false, packages: packages(packageCount) }
  switch (view) {
    case 'NoUpdates': return [{ ...base, type: 'reboot', status: 'pending', lastReminded: null }]
    case 'RestartRequired': return [{ ...base, type: 'reboot', status: 'pending' }]
    case 'InstallUpdates': return [{ ...base, type: 'patch', status: 'pending' }]
    case 'RestartInitiated': return [{ ...base, type: 'reboot', status: 'in_progress' }]
    case 'InstallStarted': return [{ ...base, type: 'patch', status: 'in_progress' }]
    case 'SomethingFailed': return [{ ...base, type: 'reboot', status: 'failed' }]
    default: throw new Error(`no batch for ${view}`)
  }
}

const HEADINGS = {
  NoUpdates: 'No Action Required',
  RestartRequired: 'Restart Required',
  InstallUpdates: 'Updates Required',
  RestartInitiated: 'Preparing for Restart',
  InstallStarted: 'Installing Updates',
  SomethingFailed: 'Issue Detected',
}
const VIEWS = Object.keys(HEADINGS)
// An in-progress view stays when the next batch is in progress too.
const reachable = (from, to) => from !== to && !(from in { RestartInitiated: 1, InstallStarted: 1 } && to in { RestartInitiated: 1, InstallStarted: 1 })

// A walk over every reachable change of view, each once, from `start`
// (every view has as many ways in as out, so one walk covers them all).
function everyChange(start) {
  const left = new Map(VIEWS.map((v) => [v, VIEWS.filter((w) => reachable(v, w))]))
  const stack = [start]
  const walk = []
  while (stack.length) {
    const at = stack[stack.length - 1]
    const next = left.get(at)
    if (next.length) stack.push(next.shift())
    else walk.push(stack.pop())
  }
  return walk.reverse()
}

let session
let recorder
let current = null
const judge = new FrameJudge()
const failures = []
const intervals = []
let lastAt = null
// Whether the last frame taken outside a change showed the window hidden.
let hiddenBetweenChanges = false

before(async () => {
  session = await Session.open('view_frames', { agent: { onConnect: [] } })
  await paintDesktop(session)
  await session.waitForTrayIcon()
  // Every batch pops the window up (focus mode is off).
  await session.agent.sendNotifications(batchFor('NoUpdates'))
  const window = await session.waitForWindow(true)
  await fitted()
  recorder = new FrameRecorder(session, window.id, { height: CAPTURE_HEIGHT, onFrame: take })
})

after(async () => {
  await recorder?.stop()
  await session?.close({ failed: failures.length > 0 })
})

function take(frame) {
  if (lastAt !== null) intervals.push(frame.at - lastAt)
  lastAt = frame.at
  if (!current) {
    hiddenBetweenChanges = !frame.window.viewable
    return
  }
  if (current.fittedAt !== null && frame.at > current.fittedAt) current.trailing++
  if (current.frames.length < KEPT_FRAMES) current.frames.push(frame)
  else noteFaults(current, frame, judge.judge(frame, {}))
}

function noteFaults(change, frame, faults) {
  if (!faults.length) return
  change.bad.push({ seq: frame.seq, ms: Math.round(frame.at - change.startedAt), faults })
}

async function panelHeight() {
  return session.page.evaluate(`document.getElementById('tray-container').clientHeight`)
}

async function clickTray() {
  const icon = await session.waitForTrayIcon()
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
}

// The window fits the panel and nothing is held back any more.
async function fitted() {
  await session.waitForWindowFit(10_000)
  await session.page.waitFor(`!document.querySelector('.panel-still')`, { what: 'the panel to be shown' })
}

// One change: frames from just before `act` until the window fits the panel
// it leads to, judged against the panel heights before and after (or the
// range `heights` gives).
async function change(label, act, { heights } = {}) {
  const from = await panelHeight()
  current = { label, frames: [], bad: [], startedAt: Date.now(), startsHidden: hiddenBetweenChanges, fittedAt: null, trailing: 0 }
  const mine = current
  let unsettled = null
  try {
    await act()
    await fitted()
    mine.fittedAt = Date.now()
    await waitUntil(() => mine.trailing >= TRAILING_FRAMES && Date.now() - mine.fittedAt >= TRAILING_MS, {
      intervalMs: 10, what: `${TRAILING_FRAMES} frames after the window fits`,
    })
  } catch (err) {
    unsettled = err.message
  }
  current = null
  const to = await panelHeight()
  const range = heights?.(from, to) ?? { min: Math.min(from, to), max: Math.max(from, to) }
  // A window hidden before the change may show nothing for a moment when it
  // is mapped, whether or not a frame of it hidden was taken in the change.
  if (mine.startsHidden) judge.windowHidden()
  for (const frame of mine.frames) noteFaults(mine, frame, judge.judge(frame, { heights: range }))
  if (unsettled) mine.bad.push({ seq: null, ms: Math.round(Date.now() - mine.startedAt), faults: [unsettled] })
  if (mine.bad.length) {
    failures.push(mine)
    if (failures.length <= SAVED_CHANGES) keep(mine)
  }
}

// The frames of a failing change, as PNG files.
function keep(change) {
  const dir = session.artifact(path.join('view_frames', `${String(failures.length).padStart(2, '0')}-${change.label.replace(/[^\w-]+/g, '_')}`))
  fs.mkdirSync(dir, { recursive: true })
  const bad = new Set(change.bad.map((b) => b.seq))
  for (const frame of change.frames) {
    writePng(path.join(dir, `${frame.seq}-${Math.round(frame.at - change.startedAt)}ms${bad.has(frame.seq) ? '-bad' : ''}.png`), frame)
  }
  fs.writeFileSync(path.join(dir, 'faults.json'), JSON.stringify(change.bad, null, 2))
  const geometry = change.frames.map((f) => ({ seq: f.seq, ms: Math.round(f.at - change.startedAt), window: f.window }))
  fs.writeFileSync(path.join(dir, 'frames.json'), JSON.stringify(geometry, null, 1))
}

async function showView(view, options) {
  await session.agent.sendNotifications(batchFor(view, options))
  await session.waitForHeading(HEADINGS[view])
}

async function everyViewToEveryOther(appearance) {
  const walk = everyChange('NoUpdates')
  let at = walk[0]
  if ((await session.pageState()).heading !== HEADINGS[at]) await change(`${appearance} to ${at}`, () => showView(at))
  for (const view of walk.slice(1)) {
    await change(`${appearance} ${at} to ${view}`, () => showView(view))
    at = view
  }
}

async function packageList(appearance, count) {
  await change(`${appearance} to a list of ${count}`, () => showView('RestartRequired', { packageCount: count }))
  const closed = await panelHeight()
  const between = (from, to) => ({ min: Math.min(from, to, closed), max: Math.max(from, to) })
  const press = async (expanded) => {
    const at = await session.elementCentre('button.accordion-header')
    await session.x.click(at.x, at.y)
    // The list has moved to where it goes (the window fits it at the end).
    await session.page.waitFor(`(() => {
      const accordion = document.querySelector('.accordion')
      return document.querySelector('button.accordion-header').getAttribute('aria-expanded') === '${expanded}' &&
        accordion.classList.contains('open') === ${expanded} && !accordion.classList.contains('animating')
    })()`, { what: `the list to be ${expanded ? 'open' : 'closed'}` })
  }
  await change(`${appearance} list of ${count} opened`, () => press(true), { heights: between })
  await change(`${appearance} list of ${count} closed`, () => press(false), { heights: between })
}

async function reminderOverHiddenWindow(appearance, view) {
  await clickTray()
  await session.waitForWindow(false)
  await change(`${appearance} reminder of ${view} over the hidden window`, async () => {
    await showView(view)
    await session.waitForWindow(true)
  })
}

for (const appearance of ['light', 'dark']) {
  test(`${appearance}: every frame shows one panel whole`, { timeout: 200_000 }, async (t) => {
    session.setAppearance(appearance)
    await everyViewToEveryOther(appearance)
    await packageList(appearance, 3)
    await packageList(appearance, 6)
    // A reminder pops the window up with the view it had, then the new one:
    // a taller one, then a shorter one.
    await showView('NoUpdates')
    await fitted()
    await reminderOverHiddenWindow(appearance, 'RestartRequired')
    await reminderOverHiddenWindow(appearance, 'SomethingFailed')

    const sorted = [...intervals].sort((a, b) => a - b)
    t.diagnostic(`${recorder.frames} frames so far, ${Math.round(sorted[sorted.length >> 1] ?? 0)} ms apart (median)`)
    const mine = failures.filter((f) => f.label.startsWith(appearance))
    assert.deepEqual(mine.map((f) => `${f.label}: ${f.bad.length} bad frames, first at ${f.bad[0].ms} ms: ${f.bad[0].faults.join('; ')}`), [])
  })
}
