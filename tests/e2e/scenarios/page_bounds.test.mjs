// What a page can make the native side hold or do is bounded, tried as a
// hostile script inside the page would, through the real bridge: each item
// over its bound gets a clear error, the program answers a call at once
// afterwards, and its memory stays within a bound. A document that is not the
// application's (about:blank) is replaced and gets no answer.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import { Session } from '../lib/session.mjs'
import { blackPng } from '../lib/png.mjs'
import { sleep, waitUntil } from '../lib/processes.mjs'

// A round trip right after each item; a main thread held by the item would
// take seconds. The allowance is for a loaded machine.
const ROUND_TRIP_MS = 250
// Growth of the program's peak memory over the whole table, over what it
// used once started.
const MEMORY_GROWTH_MIB = 300
// What 200,000 calls sent at once may add to the program (the calls wait in
// the page; each one waiting in the program would take some 500 bytes).
const FLOOD_GROWTH_MIB = 48
// How long a refused document gets to do harm before "nothing happened" holds.
const SETTLE_MS = 2000

let session
let started
let roundTripLimit = ROUND_TRIP_MS
const figures = []

before(async () => {
  session = await Session.open('page_bounds', { agent: { onConnect: [] } })
  await session.installPageClient()
  started = memory()
})
after(async () => {
  if (session?.program && !session.program.exited) {
    const end = memory()
    console.log(`[page_bounds] memory: ${started.rss.toFixed(0)} MiB once started, peak ${end.peak.toFixed(0)} MiB, ` +
      `${end.rss.toFixed(0)} MiB at the end`)
    for (const f of figures) console.log(`[page_bounds] ${f}`)
  }
  await session?.close()
})

// The program's own process (the web engine's helpers are others).
function memory() {
  const status = fs.readFileSync(`/proc/${session.program.pid}/status`, 'utf8')
  const field = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))?.[1])
  return { rss: field('VmRSS') / 1024, peak: field('VmHWM') / 1024, threads: field('Threads') }
}

// Runs `body` (the text of an async function of `invoke`, `invokeText` and
// `args`) in the page.
function inPage(body, args = {}, timeoutMs = 60_000) {
  return session.page.evaluate(
    `(async (invoke, invokeText, args) => { ${body} })(window.__e2e.invoke, window.__e2e.invokeText, ${JSON.stringify(args)})`,
    { timeoutMs })
}

async function roundTrip() {
  return inPage(`
    const t = performance.now()
    const a = await invoke('plugin:app|name', {})
    if (!a.ok) throw new Error(a.error)
    return performance.now() - t`)
}

// Calls `name` with `args` (or, given `idPrefix`, options with an id of its
// own each time) one after another until it fails: the answers that came
// back, and the failure.
const UNTIL_REFUSED = `
  const ok = []
  for (let i = 0; i < args.max; i++) {
    const a = await invoke(args.name, args.idPrefix ? { options: { id: args.idPrefix + i } } : args.args)
    if (!a.ok) return { ok, error: a.error }
    ok.push(a.value)
  }
  return { ok, error: null }`

const png = (w, h) => blackPng(w, h).toString('base64')

async function closeImages(rids) {
  await inPage('for (const rid of args.rids) await invoke("plugin:resources|close", { rid })', { rids })
}

const cases = [
  {
    name: 'an image larger than 1024 x 1024 pixels is refused from its header',
    run: async () => {
      const bomb = blackPng(8192, 8192) // 256 MiB once decoded
      assert.ok(bomb.length < 64 * 1024, `the bomb is ${bomb.length} bytes`)
      const a = await session.invoke('plugin:image|from_bytes', { bytes: bomb.toString('base64') })
      return { error: a.error }
    },
    error: /^the image is too large or empty: 8192x8192 pixels, at most 1024x1024$/,
  },
  {
    name: 'raw pixels larger than 1024 x 1024 are refused',
    run: async () => ({ error: (await session.invoke('plugin:image|new', { rgba: '', width: 2000, height: 2000 })).error }),
    error: /^the image is too large or empty: 2000x2000 pixels, at most 1024x1024$/,
  },
  {
    name: 'a page load holds at most 32 MiB of images',
    run: async () => {
      const r = await inPage(UNTIL_REFUSED, { name: 'plugin:image|from_bytes', args: { bytes: png(1024, 1024) }, max: 12 })
      // The largest image the page may hold, encoded on a worker.
      const rgba = r.ok.length ? await session.invoke('plugin:image|rgba', { rid: r.ok[0] }) : null
      await closeImages(r.ok)
      assert.ok(r.ok.length >= 4 && r.ok.length <= 8, `${r.ok.length} images of 4 MiB kept`)
      assert.equal(Buffer.from(rgba.value, 'base64').length, 4 << 20)
      return r
    },
    error: /^too much image data: this page holds \d+ bytes of images and the next needs 4194304, at most 32 MiB in all; close some first$/,
  },
  {
    name: 'a page load holds at most 64 images',
    run: async () => {
      const r = await inPage(UNTIL_REFUSED, { name: 'plugin:image|from_bytes', args: { bytes: png(1, 1) }, max: 80 })
      await closeImages(r.ok)
      assert.ok(r.ok.length >= 40 && r.ok.length <= 64, `${r.ok.length} images kept`)
      return r
    },
    error: /^too many images: this page holds 64 already, at most 64; close some first$/,
  },
  {
    name: 'a page load has at most 32 listeners, and an emit copies at most 64 KiB to each',
    run: async () => {
      const r = await inPage(`
        const ok = []
        let error = null
        for (let i = 0; i < 40 && !error; i++) {
          const a = await invoke('plugin:event|listen', { event: 'e2e-bounds', handler: 5e8 + i })
          if (a.ok) ok.push(a.value)
          else error = a.error
        }
        const largest = await invoke('plugin:event|emit', { event: 'e2e-bounds', payload: 'x'.repeat(64 * 1024 - 2) })
        const larger = await invoke('plugin:event|emit', { event: 'e2e-bounds', payload: 'x'.repeat(64 * 1024) })
        for (const eventId of ok) await invoke('plugin:event|unlisten', { event: 'e2e-bounds', eventId })
        return { ok, error, largest, larger }`)
      assert.ok(r.ok.length >= 20 && r.ok.length <= 32, `${r.ok.length} listeners made`)
      assert.equal(r.largest.ok, true, r.largest.error)
      assert.equal(r.larger.error, 'the payload of event e2e-bounds is too large: 65538 bytes, at most 64 KiB')
      return r
    },
    error: /^too many event listeners: this page has 32 already, at most 32$/,
  },
  {
    name: 'at most 16 tray icons exist',
    run: async () => {
      const r = await inPage(UNTIL_REFUSED, { name: 'plugin:tray|new', idPrefix: 'e2e-tray-', max: 20 })
      // Icons that exist cost nothing while they are not shown.
      const withIcons = await roundTrip()
      figures.push(`round trip with ${r.ok.length + 1} tray icons: ${withIcons.toFixed(1)} ms`)
      assert.ok(withIcons < roundTripLimit, `a round trip took ${withIcons.toFixed(0)} ms with the tray icons there`)
      await inPage('for (const t of args.trays) await invoke("plugin:tray|remove_by_id", { id: t.id })', { trays: r.ok })
      assert.ok(r.ok.length >= 10 && r.ok.length <= 15, `${r.ok.length} tray icons made`)
      return r
    },
    error: /^too many tray icons: 16 exist already, at most 16$/,
  },
  {
    name: 'arguments over 1 MiB are refused before they are parsed',
    run: async () => inPage(`return { error: (await invokeText('resize_window',
      '{"width":340,"height":100,"pad":"' + 'x'.repeat(2 << 20) + '"}')).error }`),
    error: /^the arguments of resize_window are too large: \d+ bytes, at most 1 MiB$/,
  },
  {
    name: 'image bytes over 8256 KiB are refused before they are parsed',
    run: async () => inPage(`return { error: (await invokeText('plugin:image|from_bytes',
      '{"bytes":"' + 'A'.repeat(8470000) + '"}')).error }`),
    error: /^the arguments of plugin:image\|from_bytes are too large: 8470012 bytes, at most 8256 KiB$/,
  },
  {
    name: 'a call longer than any call never leaves the page, which cannot reach the web channel',
    run: async () => inPage(`
      const huge = '{"width":340,"height":1,"pad":"' + 'x'.repeat(96e6) + '"}'
      let error = null
      try { await invokeText('resize_window', huge) } catch (e) { error = e.message }
      // Straight to the bridge's own world, past the page's door.
      const posted = await new Promise((resolve) => {
        addEventListener('message', (e) => {
          const d = e.data
          if (d && d.kind === 'message' && d.json.includes('"id":-9,')) resolve(JSON.parse(d.json).error)
        })
        postMessage({ __trelvo_bridge: 'page', kind: 'call', id: -9, name: 'resize_window', args: huge }, '*')
      })
      return { error, posted, channel: typeof window.qt }`, {}, 120_000).then((r) => {
      assert.match(r.posted, /^the call is too large: 96000\d+ characters, at most 8519680$/)
      assert.equal(r.channel, 'undefined', 'the page reaches the web channel')
      return r
    }),
    error: /^the call is too large: \d+ characters, at most 8519680$/,
  },
  {
    name: 'a text of more than a million values is refused while parsed',
    run: async () => inPage(`return { error: (await invokeText('plugin:image|from_bytes',
      '{"bytes":[' + '0,'.repeat(1100000) + '0]}')).error }`),
    error: /^invalid args for command plugin:image\|from_bytes: more than 1048576 values$/,
  },
  {
    name: 'a page log line is cut at 16 KiB',
    run: async () => {
      const before = session.log().length
      const a = await inPage(`return invoke('log_frontend_message',
        { level: 'log', message: 'e2e-cut-line ' + 'y'.repeat(900 * 1024) })`)
      assert.equal(a.ok, true, a.error)
      await session.program.waitForOutput('e2e-cut-line', { from: before })
      const written = session.log().slice(before)
      assert.match(written, /\[FRONTEND\] e2e-cut-line y+ \[\.\.\. cut, 921613 bytes in all\]/)
      assert.ok(written.length < 64 * 1024, `${written.length} bytes of log written`)
      return { error: null }
    },
    error: null,
  },
  {
    name: 'a flood of calls waits in the page, not in the program, and is all answered',
    run: async () => {
      const before = memory().rss
      const r = await inPage(`
        const answers = await Promise.all(Array.from({ length: 200000 }, () => invoke('plugin:app|name', {})))
        return { ok: answers.filter((a) => a.ok).length, errors: [...new Set(answers.filter((a) => !a.ok).map((a) => a.error))] }`,
      {}, 300_000)
      assert.deepEqual(r.errors, [])
      assert.equal(r.ok, 200000)
      const grown = memory().rss - before
      figures.push(`200,000 calls at once: the program grew by ${grown.toFixed(0)} MiB`)
      assert.ok(grown < FLOOD_GROWTH_MIB, `200,000 calls at once grew the program by ${grown.toFixed(0)} MiB`)
      return { error: null }
    },
    error: null,
  },
  {
    name: 'task commands wait their turn on four workers while the agent keeps its answers; past the calls a window may have waiting they are refused',
    run: async () => {
      const threads = memory().threads
      const agent = session.agent.child.pid
      process.kill(agent, 'SIGSTOP')
      try {
        await inPage(`
          window.__flood = []
          for (let i = 0; i < 200; i++) {
            invoke('dismiss_notification', { notificationId: 'flood-' + i }).then((a) => { window.__flood[i] = a })
          }`)
        // The refusals come at once; the calls that may wait, wait for the agent.
        const settled = await waitUntil(() => inPage(`
          const done = window.__flood.filter(Boolean)
          return done.length >= 72 ? done : null`), { timeoutMs: 30_000, what: 'the refusals' })
        const refusals = new Set(settled.map((a) => a.error))
        assert.deepEqual([...refusals], ['too many calls are waiting for an answer: 128 already; try again later'])
        const during = memory().threads
        figures.push(`threads: ${threads} before the flood, ${during} during it`)
        assert.ok(during - threads <= 12, `${during - threads} threads more during the flood`)
        return { error: settled[0].error, waiting: 200 - settled.length }
      } finally {
        process.kill(agent, 'SIGCONT')
        const all = await waitUntil(() => inPage(`
          const done = window.__flood.filter(Boolean)
          return done.length === 200 ? done : null`), { timeoutMs: 90_000, what: 'every accept to be answered' })
        const accepted = all.filter((a) => a.ok).map((a) => a.value)
        assert.ok(accepted.length >= 100 && accepted.length <= 128, `${accepted.length} accepts went to the agent`)
        const heard = (await session.agent.accepts()).map((a) => a.id).filter((id) => id.startsWith('flood-'))
        assert.deepEqual(heard.sort(), accepted.sort())
      }
    },
    error: /^too many calls are waiting for an answer: 128 already; try again later$/,
  },
]

test('each item over its bound gets a clear error and the program keeps answering', { timeout: 600_000 }, async (t) => {
  const baseline = []
  for (let i = 0; i < 5; i++) baseline.push(await roundTrip())
  baseline.sort((a, b) => a - b)
  figures.push(`round trip before: ${baseline[2].toFixed(1)} ms (median of 5)`)
  roundTripLimit = Math.max(ROUND_TRIP_MS, 10 * baseline[2])

  for (const c of cases) {
    await t.test(c.name, async () => {
      const outcome = await c.run()
      if (c.error) assert.match(String(outcome.error), c.error)
      const after = await roundTrip()
      figures.push(`${c.name}: round trip after ${after.toFixed(1)} ms, peak ${memory().peak.toFixed(0)} MiB`)
      assert.ok(after < roundTripLimit,
        `a round trip took ${after.toFixed(0)} ms right after (limit ${roundTripLimit.toFixed(0)} ms)`)
      assert.equal(session.program.exited, false, 'the program ended')
    })
  }

  const peak = memory().peak
  assert.ok(peak - started.rss < MEMORY_GROWTH_MIB,
    `the program's memory peaked at ${peak.toFixed(0)} MiB, ${started.rss.toFixed(0)} MiB once started`)
  // The page itself still works: its tray icon and its images are there.
  assert.ok(await session.trayIcon(), 'the tray icon is gone')
})

// Runs in every new document from DevTools; in about:blank it tries to call
// the program's commands at once through the channel (its own protocol, no
// set-up round trip), and tells the test through a DevTools binding what it
// sent and every message that came back. The channel lives in the bridge's
// own script world, which the page's world never reaches.
const FROM_BLANK = `(() => {
  if (location.protocol !== 'about:') return
  const report = (what) => { try { window.e2eBlank(JSON.stringify(what)) } catch { } }
  const calls = [
    ['dismiss_notification', { notificationId: 'from-blank' }],
    ['display_reminder', {}],
    ['log_frontend_message', { level: 'log', message: 'e2e-from-blank' }],
    ['plugin:app|name', {}],
  ]
  let tries = 0
  const send = () => {
    const t = window.qt && window.qt.webChannelTransport
    if (!t) return ++tries < 200 ? setTimeout(send, 0) : report({ transport: false })
    t.onmessage = (m) => report({ message: JSON.parse(m.data) })
    calls.forEach(([name, args], i) => t.send(JSON.stringify(
      { type: 6, object: 'trelvo_transport', method: 'call', args: [i + 1, name, JSON.stringify(args)], id: 100 + i })))
    report({ sent: calls.length })
  }
  send()
})()`

test('about:blank is replaced by the application page and gets no answer', { timeout: 120_000 }, async () => {
  const reports = []
  session.page.listeners.add((msg) => {
    if (msg.method === 'Runtime.bindingCalled' && msg.params.name === 'e2eBlank') reports.push(JSON.parse(msg.params.payload))
  })
  await session.page.send('Runtime.addBinding', { name: 'e2eBlank' })
  await session.page.send('Page.enable')
  const { identifier } = await session.page.send('Page.addScriptToEvaluateOnNewDocument', { source: FROM_BLANK })
  const logged = session.log().length
  try {
    await session.page.evaluate("location.href = 'about:blank'; true")
    await session.program.waitForOutput('Refused navigation of window main to about:blank: its page is loaded again',
      { from: logged, timeoutMs: 15_000 })
    await session.page.waitFor(`location.href === 'app://localhost/index.html' && !!document.querySelector('#tray-container h1')`,
      { timeoutMs: 20_000, what: 'the application page again' })
    await sleep(SETTLE_MS)
  } finally {
    await session.page.send('Page.removeScriptToEvaluateOnNewDocument', { identifier })
  }

  console.log(`[page_bounds] about:blank: ${JSON.stringify(reports)}`)
  // It found no channel to send on, in the moment before it was replaced...
  assert.deepEqual(reports.filter((r) => r.sent || r.message), [], 'about:blank reached the web channel')
  // ...and ran no command: no accept, no pop-up, no log line, no answer but a refusal.
  const messages = reports.filter((r) => r.message).map((r) => r.message)
  assert.deepEqual((await session.agent.accepts()).filter((a) => a.id === 'from-blank'), [])
  assert.equal(await session.windowShown(), false, 'about:blank showed the window')
  assert.doesNotMatch(session.log().slice(logged), /e2e-from-blank/)
  for (const m of messages.filter((m) => m.type === 1)) {
    const answer = JSON.parse(m.args[0])
    assert.equal(answer.ok, false, `about:blank got an answer: ${m.args[0]}`)
    assert.match(answer.error, /is not available to a page that is not the application's own/)
  }

  // The application page is back and served.
  await session.installPageClient()
  assert.deepEqual(await session.invoke('plugin:app|name'), { ok: true, value: 'trelvo' })
  assert.deepEqual(await session.invoke('get_demo_mode'), { ok: true, value: false })
})
