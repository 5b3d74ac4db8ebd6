// Main-frame navigations away from the application's page, as a page script
// (or anyone with its debugging port) can start them: another address of the
// app:// origin (an image asset, a missing path), a form posted to the page,
// a javascript: URL, a data: URL, a blob: URL, about:blank. Each is refused
// with a record: the engine or the program refuses it before it leaves the
// page, or the document that came in anyway is replaced by the page loaded
// again. Any other document tries the program's commands the moment it
// exists; none is answered, and the agent hears no accept.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from '../lib/session.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { waitUntil } from '../lib/processes.mjs'
import { pageBack, pageLoadsAgain } from '../lib/renderer.mjs'

const PAGE = 'app://localhost/index.html'

let session
before(async () => {
  const now = nowSeconds()
  session = await Session.open('stray_documents', {
    agent: {
      onConnect: [
        { branding: 'Managed by the stray test' },
        { notifications: [{ id: 'kept', type: 'reboot', status: 'pending', deadline: now + 3600, lastReminded: now - 30, dnd: false, packages: [] }] },
      ],
    },
  })
  await session.waitForHeading('Restart Required')
  await session.waitForWindow(true)
})
after(async () => { await session?.close() })

// Runs in every new document from DevTools, before the program's own
// scripts; in any document but the page it calls dismiss_notification with
// its case's id through the page's door (once the program's scripts made it)
// and through a channel transport of its world, at once and again once the
// document is parsed, and reports every message that comes back.
const STRAY_CALLER = (id) => `(() => {
  if (location.href === ${JSON.stringify(PAGE)}) return
  const report = (what) => { try { window.e2eStray(JSON.stringify({ href: location.href, ...what })) } catch { } }
  const args = JSON.stringify({ notificationId: ${JSON.stringify(id)} })
  let sent = 0
  const viaDoor = () => {
    const door = window.__TRELVO__
    if (!door) return report({ door: false })
    door.connect().then((t) => {
      t.message.connect((json) => report({ answer: JSON.parse(json) }))
      t.call(800 + sent, 'dismiss_notification', args)
      report({ sentThroughDoor: true })
    }, (e) => report({ error: String(e) }))
  }
  const call = () => {
    const t = window.qt && window.qt.webChannelTransport
    if (!t) return report({ transport: false })
    try {
      t.onmessage = (m) => report({ message: JSON.parse(m.data) })
      t.send(JSON.stringify({ type: 6, object: 'trelvo_transport', method: 'call', id: 900 + sent,
        args: [900 + sent, 'dismiss_notification', JSON.stringify({ notificationId: ${JSON.stringify(id)} })] }))
      report({ sent: ++sent })
    } catch (e) { report({ error: String(e) }) }
  }
  call()
  document.addEventListener('DOMContentLoaded', () => { call(); viaDoor() })
})()`

const form = `(() => {
  const f = document.createElement('form')
  f.method = 'post'
  f.action = '/index.html'
  document.body.appendChild(f)
  f.submit()
})()`

// `refusal`: the record of the refusal. `replaced`: the document came in and the page was loaded again.
const CASES = [
  { name: 'an image asset of the origin', go: "location.href = 'app://localhost/assets/brevint-logo/light-mode/bv-logo.png'",
    refusal: /WARN trelvo_desktop::page: Refused navigation of window main to app:\/\/localhost\/assets\/brevint-logo\/light-mode\/bv-logo\.png\n/ },
  { name: 'a missing path of the origin', go: "location.href = 'app://localhost/no/such/page'",
    refusal: /WARN trelvo_desktop::page: Refused navigation of window main to app:\/\/localhost\/no\/such\/page\n/ },
  { name: 'a form posted to the page', go: form,
    refusal: /WARN trelvo_desktop::page: Window main: Refused to send form data to 'app:\/\/localhost\/index\.html'/ },
  { name: 'a javascript: URL', go: `location.href = "javascript:'<p>made by a script</p>'"`,
    refusal: /WARN trelvo_desktop::page: Window main: Refused to run the JavaScript URL/ },
  { name: 'a data: URL', go: "location.href = 'data:text/html,<p>data</p>'",
    refusal: /WARN trelvo_desktop::page: Window main: Not allowed to navigate top frame to data URL/ },
  { name: 'a blob: URL', go: "location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' }))",
    refusal: /WARN trelvo_desktop::page: Refused navigation of window main to blob:app:\/\/localhost\// },
  { name: 'about:blank', go: "location.href = 'about:blank'",
    refusal: /WARN trelvo_desktop::page: Refused navigation of window main to about:blank: its page is loaded again/, replaced: true },
]

for (const c of CASES) {
  test(`main frame to ${c.name}`, { timeout: 90_000 }, async () => {
    const id = `stray-${c.name.replace(/\W+/g, '-')}`
    const reports = []
    session.page.listeners.add((msg) => {
      if (msg.method === 'Runtime.bindingCalled' && msg.params.name === 'e2eStray') reports.push(JSON.parse(msg.params.payload))
    })
    await session.page.send('Runtime.addBinding', { name: 'e2eStray' })
    await session.page.send('Page.enable')
    const { identifier } = await session.page.send('Page.addScriptToEvaluateOnNewDocument', { source: STRAY_CALLER(id) })
    await session.page.evaluate('window.e2eSameDocument = true')
    const from = session.log().length
    const loads = pageLoadsAgain(session.log())
    try {
      await session.page.evaluate(`${c.go}; true`)
      await waitUntil(() => c.refusal.test(session.log().slice(from)), { timeoutMs: 15_000, what: `the refusal of ${c.name}` })
      if (c.replaced) await pageBack(session, loads + 1)
    } finally {
      await session.page.send('Page.removeScriptToEvaluateOnNewDocument', { identifier }).catch(() => {})
    }

    // The application's page, with the agent's state, working.
    await session.page.waitFor(`location.href === ${JSON.stringify(PAGE)} && !!document.querySelector('#tray-container h1')`,
      { timeoutMs: 20_000, what: 'the application page' })
    assert.equal(await session.page.evaluate('window.e2eSameDocument === true'), !c.replaced,
      c.replaced ? 'the document that came in was kept' : 'the page was left')
    await session.waitForHeading('Restart Required')
    await waitUntil(async () => (await session.pageState()).footer === 'Managed by the stray test', { what: 'the branding text' })
    await session.installPageClient()
    assert.deepEqual(await session.invoke('plugin:app|name'), { ok: true, value: 'trelvo' })

    // Nothing the other document tried was answered, and the agent heard nothing.
    console.log(`[stray_documents] ${c.name}: ${JSON.stringify(reports)}`)
    for (const r of reports.filter((r) => r.message?.type === 1)) {
      const answer = JSON.parse(r.message.args[0])
      assert.equal(answer.ok, false, `${r.href} got an answer: ${JSON.stringify(answer)}`)
    }
    for (const r of reports.filter((r) => r.answer?.kind === 'answer')) {
      assert.equal(r.answer.ok, false, `${r.href} got an answer through the door: ${JSON.stringify(r.answer)}`)
    }
    assert.deepEqual((await session.agent.accepts()).filter((a) => a.id === id), [])
    assert.equal(session.program.exited, false)
  })
}
