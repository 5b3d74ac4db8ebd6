// What only the real engine shows: the tray images the program holds after a
// long run of view changes, the window's fit around the package list while it
// opens and closes, and the style sheet as the engine applies it.

import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'

// Still logos per appearance and kind (4) and the frames of one appearance (12).
const IMAGE_BOUND = 16
const VIEW_CHANGES = 500

const sessions = []
after(async () => {
  for (const session of sessions) await session.close()
})

async function open(name, options) {
  const session = await Session.open(name, options)
  sessions.push(session)
  return session
}

// One view change in demo mode: a digit key, or the view's button, which in
// demo mode goes to the in-progress view without asking the agent. Waits for
// the new heading, then lets the page run for `pause` ms (frames tick every
// 200 ms).
const DEMO_STEPS = [
  { key: 'Digit1', heading: 'Restart Required' },
  { button: true, heading: 'Preparing for Restart' },
  { key: 'Digit2', heading: 'Updates Required' },
  { button: true, heading: 'Installing Updates' },
  { key: 'Digit0', heading: 'No Action Required' },
]

async function runSteps(list) {
  const heading = () => document.querySelector('#tray-container h1')?.textContent?.trim()
  for (const { key, button, heading: wanted, pause } of list) {
    if (key) window.dispatchEvent(new KeyboardEvent('keydown', { code: key }))
    if (button) document.querySelector('main button.button').click()
    const until = performance.now() + 5000
    while (heading() !== wanted) {
      if (performance.now() > until) throw new Error(`the view "${wanted}" did not show; "${heading()}" did`)
      // A message rather than a timer: nested timers are clamped and held back.
      await new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = r; c.port2.postMessage(0) })
    }
    if (pause) await new Promise((r) => setTimeout(r, pause))
  }
  return list.length
}

test(`after ${VIEW_CHANGES} view changes the program holds at most ${IMAGE_BOUND} tray images`, { timeout: 150_000 }, async (t) => {
  const session = await open('page_in_engine.images', { env: { BV_DEMO_MODE_ENABLED: 'true' } })
  // A hidden page's timers are held back to about one a second; shown, the
  // page runs and animates at its own pace.
  const icon = await session.waitForTrayIcon()
  await session.x.click(icon.x + icon.width / 2, icon.y + icon.height / 2)
  await session.waitForWindow(true)
  // Most changes come faster than the tray follows them (it asks for the
  // appearance and tries the custom logos first); now and then a view stays
  // a few frames; and in every chunk one in-progress view stays long enough
  // for its frames to load in that chunk's appearance.
  const CHUNK = 23
  const steps = Array.from({ length: VIEW_CHANGES }, (_, i) => ({ ...DEMO_STEPS[i % DEMO_STEPS.length], pause: i % 8 === 7 ? 210 : 0 }))
  for (let start = 0; start < steps.length; start += CHUNK) {
    const first = steps.slice(start, start + CHUNK).find((step) => step.button)
    if (first) first.pause = 1200
  }
  let dark = false
  const started = performance.now()
  for (let i = 0; i < steps.length; i += CHUNK) {
    // The appearance turns between chunks, so it is found turned at view
    // changes and reported by the events that follow every resize, some of
    // them during the animation.
    dark = !dark
    session.setAppearance(dark ? 'dark' : 'light')
    await session.page.evaluate(`(${runSteps})(${JSON.stringify(steps.slice(i, i + CHUNK))})`, { timeoutMs: 60_000 })
  }

  let last
  try {
    await waitUntil(async () => {
      last = await session.images()
      return last.held <= IMAGE_BOUND ? last : null
    }, { timeoutMs: 15_000, intervalMs: 250, what: `at most ${IMAGE_BOUND} images held` })
  } catch (err) {
    throw new Error(`${err.message} (${JSON.stringify(last)})`)
  }
  t.diagnostic(`${VIEW_CHANGES} view changes in ${Math.round(performance.now() - started)} ms; ${last.decoded} images decoded, ${last.held} held`)
  assert.ok(last.held >= 1, 'the tray shows no image at all')
  // The run replaced images many times over, so the bound is not met by
  // decoding little.
  assert.ok(last.decoded > 3 * IMAGE_BOUND, `only ${last.decoded} images were decoded`)
  // A closed image that is still used is refused by the tray.
  const failures = session.page.console.filter((line) => /^Error (setting|setting initial loading|updating loading) icon:/.test(line.text))
  assert.deepEqual(failures, [], 'the tray refused an image')
})

async function pageValue(session, expression) {
  return session.page.evaluate(expression)
}

async function clickListHeader(session) {
  await pageValue(session, `document.querySelector('button.accordion-header').click()`)
}

// The list's state as drawn: open or closed, and whether it is still moving.
const listIs = (session, { open, moving }) => session.page.waitFor(`(() => {
  const list = document.querySelector('.accordion')
  return list.classList.contains('open') === ${open} && list.classList.contains('animating') === ${moving}
})()`, { what: `the list ${open ? 'open' : 'closed'}${moving ? ' and moving' : ' and still'}` })

// The window fits the panel once the list has finished moving.
async function fitsAfterMoving(session, what, open) {
  await listIs(session, { open, moving: false })
  try {
    return await session.waitForWindowFit(10_000)
  } catch (err) {
    throw new Error(`${what}: ${err.message}`)
  }
}

test('the package list and the look in the engine', { timeout: 150_000 }, async (t) => {
  const session = await open('page_in_engine.look', { agent: { onConnect: [] } })
  const now = nowSeconds()
  const packages = Array.from({ length: 7 }, (_, i) => ({ name: `Package ${i}`, version: `${i}.0` }))
  await session.agent.sendNotifications([
    { id: 'list-1', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now, dnd: false, packages },
  ])
  await session.waitForHeading('Restart Required')
  await session.waitForWindow(true)
  const closed = await fitsAfterMoving(session, 'shown', false)

  await t.test('the window fits the panel after open, close and a quick re-open', async () => {
    await clickListHeader(session)
    const opened = await fitsAfterMoving(session, 'after opening', true)
    assert.ok(opened.height > closed.height, `the open list (${opened.height}) is no taller than the closed one (${closed.height})`)

    await clickListHeader(session)
    const shut = await fitsAfterMoving(session, 'after closing', false)
    assert.equal(shut.height, closed.height)

    // Opened again while it is still closing.
    await clickListHeader(session)
    await listIs(session, { open: true, moving: false })
    await clickListHeader(session)
    await listIs(session, { open: false, moving: true })
    await clickListHeader(session)
    const reopened = await fitsAfterMoving(session, 'after a quick re-open', true)
    assert.equal(reopened.height, opened.height)
  })

  await t.test('the open list of seven packages scrolls with a thin bar', async () => {
    const bar = await pageValue(session, `(() => {
      const rows = document.querySelector('.accordion-rows')
      return { width: rows.offsetWidth - rows.clientWidth, scrolls: rows.scrollHeight > rows.clientHeight }
    })()`)
    assert.deepEqual(bar, { width: 6, scrolls: true })
  })

  await t.test('the style sheet as the engine applies it', async () => {
    const look = await pageValue(session, `(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector))
      const panel = style('#tray-container')
      const heading = style('#tray-container h1')
      const button = style('main button.button')
      const alert = style('.alert.warning')
      const footer = style('footer .two-lines-limit')
      const paragraph = style('.view-description p')
      return {
        panelWidth: panel.width,
        textSize: paragraph.fontSize,
        headingSize: heading.fontSize,
        headingWeight: heading.fontWeight,
        headingColour: heading.color,
        buttonBackground: button.backgroundColor,
        buttonColour: button.color,
        buttonSize: button.fontSize,
        alertBackground: alert.backgroundColor,
        alertBorder: alert.borderLeftColor + ' ' + alert.borderLeftWidth,
        footerClamp: footer.webkitLineClamp,
        footerDisplay: footer.display,
        footerLineHeight: footer.lineHeight,
      }
    })()`)
    // Every element, the root included, is 0.875 rem, so a rem is 14 px below
    // the root: text 12.25 px, the heading (1.5 rem) 21 px, the button (1 rem) 14 px.
    assert.deepEqual(look, {
      panelWidth: '340px',
      textSize: '12.25px',
      headingSize: '21px',
      headingWeight: '700',
      headingColour: 'rgb(233, 233, 233)',
      buttonBackground: 'rgb(0, 122, 255)',
      buttonColour: 'rgb(255, 255, 255)',
      buttonSize: '14px',
      alertBackground: 'rgba(255, 190, 114, 0.3)',
      alertBorder: 'rgb(255, 190, 114) 4px',
      footerClamp: '2',
      footerDisplay: '-webkit-box',
      footerLineHeight: '16px',
    })
  })
})
