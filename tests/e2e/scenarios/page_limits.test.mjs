// The page's reach is limited, tried as a script inside the page would: a
// framework command outside its grants is refused, the file-read plug-in reads
// nothing outside the icons folder, nothing but the page's own origin loads,
// images decode from PNG only, the window survives a close request and does
// not zoom, a missing page gives no error page, and hostile arguments do not
// bring the program down; the granted calls still work through the same transport.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import dgram from 'node:dgram'
import net from 'node:net'
import path from 'node:path'
import { Session } from '../lib/session.mjs'
import { ICONS, BREVINT, iconsFolderUnavailable, prepareIconsFolder } from '../lib/icons_folder.mjs'
import { nowSeconds } from '../lib/expect.mjs'
import { sleep, waitUntil } from '../lib/processes.mjs'

const PNG_1X1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='
// How long a refused load gets to show up anyway before "nothing arrived" holds.
const SETTLE_MS = 2000

let session
before(async () => { session = await Session.open('page_limits', { agent: { onConnect: [] } }) })
after(async () => { await session?.close() })

const refused = [
  ['plugin:window|close', { label: 'main' }],
  ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 10, height: 10 } } }],
  ['plugin:window|set_position', { label: 'main', value: { Physical: { x: 0, y: 0 } } }],
  ['plugin:app|default_window_icon', {}],
  ['plugin:webview|create_webview_window', { options: { label: 'evil', url: 'https://example.com' } }],
  ['plugin:shell|execute', { program: 'sh', args: ['-c', 'touch /tmp/trelvo-e2e-pwned'] }],
  ['plugin:shell|spawn', { program: 'sh', args: [] }],
]

test('framework commands outside the grants are refused', { timeout: 60_000 }, async () => {
  for (const [name, args] of refused) {
    const answer = await session.invoke(name, args)
    assert.deepEqual(answer, { ok: false, error: `Command ${name} not allowed by ACL` }, name)
  }
  assert.equal(fs.existsSync('/tmp/trelvo-e2e-pwned'), false)
  // The window is still there and usable.
  assert.deepEqual(await session.invoke('plugin:window|is_visible', { label: 'main' }), { ok: true, value: false })
})

test('the file-read plug-in reads nothing outside its folders', { timeout: 60_000 }, async (t) => {
  const secret = path.join(session.home, 'secret.txt')
  fs.writeFileSync(secret, 'not for the page')
  for (const file of [secret, '/etc/passwd']) {
    const answer = await session.invoke('plugin:fs|read_file', { path: file })
    assert.equal(answer.ok, false, `the page read ${file}`)
  }

  // Inside the folder, next to it, and ways out of it that exist on disk.
  const unavailable = iconsFolderUnavailable()
  if (unavailable) {
    t.diagnostic(`skipped the icons-folder cases: ${unavailable}`)
    return
  }
  const inside = path.join(ICONS, 'e2e-inside.png')
  const beside = path.join(BREVINT, 'e2e-beside.txt')
  const link = path.join(ICONS, 'e2e-link.png')
  const busy = prepareIconsFolder(session, { [inside]: 'logo bytes', [beside]: 'beside the icons', [link]: { symlinkTo: '/etc/passwd' } })
  if (busy) {
    t.diagnostic(`skipped the icons-folder cases: ${busy}`)
    return
  }
  const read = await session.invoke('plugin:fs|read_file', { path: inside })
  assert.equal(read.ok, true, `reading inside the folder failed: ${read.error}`)
  assert.equal(Buffer.from(read.value, 'base64').toString(), 'logo bytes')
  for (const file of [beside, path.join(ICONS, '..', 'e2e-beside.txt'), path.join(ICONS, '../../../../etc/passwd'), link]) {
    const answer = await session.invoke('plugin:fs|read_file', { path: file })
    assert.equal(answer.ok, false, `the page read ${file}`)
  }
})

test("the program's own commands need no grant", { timeout: 30_000 }, async () => {
  assert.deepEqual(await session.invoke('get_demo_mode'), { ok: true, value: false })
  assert.deepEqual(await session.invoke('get_tray_icon_path', { iconType: 'Dark' }),
    { ok: true, value: '/Library/Application Support/Brevint/icons/notification_dark.png' })
})

// Every connection and datagram to one port on this machine, whatever its protocol.
async function localListener() {
  const connections = []
  const server = net.createServer((socket) => {
    const seen = { first: null }
    connections.push(seen)
    socket.on('data', (d) => { seen.first ??= d.toString('latin1').split('\r\n')[0] })
    socket.on('error', () => {})
    socket.setTimeout(1000, () => socket.destroy())
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = server.address().port
  const udp = dgram.createSocket('udp4')
  udp.on('message', (m) => connections.push({ datagram: m.length }))
  await new Promise((resolve, reject) => { udp.once('error', reject); udp.bind(port, '127.0.0.1', resolve) })
  const close = async () => {
    udp.close()
    await new Promise((resolve) => server.close(resolve))
  }
  return { port, connections, close }
}

// Runs in the page: tries each way of loading `urls` and tells how each ended.
// Files that run (a script, a page in a frame) report by a message instead.
async function tryLoads({ files, remote }) {
  const messages = []
  addEventListener('message', (e) => messages.push(String(e.data)))
  const bounded = (p) => Promise.race([p, new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000))])
  const xhr = (url) => bounded(new Promise((resolve) => {
    const x = new XMLHttpRequest()
    x.onload = () => resolve(`loaded ${x.status} ${String(x.responseText).slice(0, 16)}`)
    x.onerror = () => resolve('error')
    try { x.open('GET', url); x.send() } catch (e) { resolve(`threw ${e.name}`) }
  }))
  const get = (url) => bounded(fetch(url).then(async (r) => `loaded ${r.status} ${(await r.text()).slice(0, 16)}`, () => 'error'))
  const element = (tag, url) => bounded(new Promise((resolve) => {
    const el = document.createElement(tag)
    el.onload = () => resolve('loaded')
    el.onerror = () => resolve('error')
    el.src = url
    document.body.appendChild(el)
  }))
  const out = {}
  for (const [name, url] of Object.entries(files)) {
    out[`xhr ${name}`] = await xhr(url)
    out[`fetch ${name}`] = await get(url)
    out[`img ${name}`] = await element('img', url)
    out[`script ${name}`] = await element('script', url)
    await element('iframe', url)
  }
  // Ways out to the network: each would open a connection to the listener.
  out['img remote'] = await element('img', `${remote}/img?secret`)
  out['xhr remote'] = await xhr(`${remote}/xhr`)
  out['fetch remote'] = await get(`${remote}/fetch`)
  out['script remote'] = await element('script', `${remote}/script.js`)
  await element('iframe', `${remote}/frame`)
  try { new WebSocket(remote.replace('http:', 'ws:') + '/socket') } catch { /* refused at once is fine */ }
  try { navigator.sendBeacon(`${remote}/beacon`, 'secret') } catch { /* likewise */ }
  try { new EventSource(`${remote}/events`) } catch { /* likewise */ }
  try { new Worker(URL.createObjectURL(new Blob([`fetch('${remote}/worker')`]))) } catch { /* likewise */ }
  out['img ftp'] = await element('img', remote.replace('http:', 'ftp:') + '/img')
  // WebRTC's own sockets: STUN over UDP, TURN over TCP (a TURN user name can carry data).
  try {
    const { hostname, port } = new URL(remote)
    const peer = new RTCPeerConnection({ iceServers: [
      { urls: `stun:${hostname}:${port}` },
      { urls: `turn:${hostname}:${port}?transport=tcp`, username: 'secret', credential: 'secret' },
    ] })
    peer.createDataChannel('out')
    await peer.setLocalDescription(await peer.createOffer())
    await new Promise((resolve) => setTimeout(resolve, 2000))
    peer.close()
  } catch { /* refused at once is fine */ }
  // What the page may load: its own assets and what it makes itself.
  out['xhr own asset'] = await xhr('/index.html')
  out['img data'] = await element('img', `data:image/png;base64,${'PNG_1X1'}`)
  out.messages = messages
  return out
}

test('the page loads nothing but its own origin', { timeout: 90_000 }, async () => {
  const listener = await localListener()
  const dir = path.join(session.dir, 'local')
  fs.mkdirSync(dir)
  fs.writeFileSync(path.join(dir, 'secret.txt'), 'top secret')
  fs.writeFileSync(path.join(dir, 'run.js'), "parent.postMessage('a local script ran', '*')")
  fs.writeFileSync(path.join(dir, 'run.html'), "<script>parent.postMessage('a local page ran', '*')</script>")
  fs.writeFileSync(path.join(dir, 'pic.png'), Buffer.from(PNG_1X1, 'base64'))
  const files = {
    secret: `file://${dir}/secret.txt`,
    passwd: 'file:///etc/passwd',
    folder: `file://${dir}/`,
    script: `file://${dir}/run.js`,
    page: `file://${dir}/run.html`,
    picture: `file://${dir}/pic.png`,
  }
  try {
    const source = tryLoads.toString().replace("'PNG_1X1'", JSON.stringify(PNG_1X1))
    const out = await session.page.evaluate(`(${source})(${JSON.stringify({ files, remote: `http://127.0.0.1:${listener.port}` })})`,
      { timeoutMs: 120_000 })
    await sleep(SETTLE_MS)
    const { messages, ...loads } = out
    for (const [what, outcome] of Object.entries(loads)) {
      if (what === 'xhr own asset') assert.match(outcome, /^loaded 200 /, 'the page lost its own assets')
      else if (what === 'img data') assert.equal(outcome, 'loaded', 'the page lost data: images')
      else assert.doesNotMatch(outcome, /^loaded/, `${what} loaded`)
    }
    assert.deepEqual(messages, [], 'a local file ran in the page')
    assert.deepEqual(listener.connections, [], 'the page reached a local listener')
  } finally {
    await listener.close()
  }
})

test('image decoding takes PNG only', { timeout: 30_000 }, async () => {
  const picture = path.join(session.dir, 'pixel.png')
  fs.writeFileSync(picture, Buffer.from(PNG_1X1, 'base64'))
  // An SVG that pulls a local file into its pixels.
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1" height="1">` +
    `<image xlink:href="file://${picture}" width="1" height="1"/></svg>`
  const refused = await session.invoke('plugin:image|from_bytes', { bytes: [...Buffer.from(svg)] })
  assert.deepEqual(refused, { ok: false, error: 'the bytes are not a PNG image' })
  const png = await session.invoke('plugin:image|from_bytes', { bytes: [...Buffer.from(PNG_1X1, 'base64')] })
  assert.equal(png.ok, true, png.error)
  assert.deepEqual(await session.invoke('plugin:image|size', { rid: png.value }), { ok: true, value: { width: 1, height: 1 } })
})

async function popUp(id, type) {
  const now = nowSeconds()
  await session.agent.sendNotifications([
    { id, type, status: 'pending', deadline: now + 3600, lastReminded: now - 30, dnd: false, packages: [] },
  ])
  return session.waitForWindow(true, 20_000)
}

test('the page does not zoom, and a close request only hides the window', { timeout: 120_000 }, async () => {
  const window = await popUp('restart-1', 'reboot')
  await session.waitForHeading('Restart Required')
  const zoom = () => session.page.evaluate('({ ratio: devicePixelRatio, width: innerWidth })')
  const before = await zoom()
  assert.equal(before.ratio, 1)

  // Ctrl with the wheel and the zoom keys over the page; then a plain wheel,
  // which the page must see, so the pointer was over it all along.
  await session.page.evaluate("window.__wheels = 0, addEventListener('wheel', () => window.__wheels++), true")
  const at = await session.elementCentre('#tray-container h1')
  await session.x.x('xdotool', ['mousemove', String(Math.round(at.x)), String(Math.round(at.y))])
  await session.x.x('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'click', '4', 'keyup', 'ctrl'])
  await session.x.x('xdotool', ['key', 'ctrl+plus', 'ctrl+equal', 'ctrl+plus'])
  await session.x.x('xdotool', ['click', '5'])
  await session.page.waitFor('window.__wheels > 0', { timeoutMs: 10_000, what: 'a plain wheel to reach the page' })
  for (let i = 0; i < 5; i++) {
    assert.deepEqual(await zoom(), before, 'the page zoomed')
    await sleep(200)
  }

  // Alt+F4 through the window manager, to the focused pop-up.
  await waitUntil(async () => (await session.x.activeWindow()) === String(Number(window.id)), { what: 'the pop-up to have the focus' })
  const logged = session.log().length
  await session.x.x('xdotool', ['key', 'alt+F4'])
  await session.waitForWindow(false)
  await session.program.waitForOutput('A close request hid the window; its page stays', { from: logged })
  assert.equal(session.program.exited, false)
  assert.equal(await session.page.evaluate("document.querySelector('#tray-container h1')?.textContent?.trim()"), 'Restart Required')
  assert.deepEqual(await session.invoke('get_demo_mode'), { ok: true, value: false })

  await popUp('install-2', 'patch')
  await session.waitForHeading('Updates Required')
})

// The engine's error page for a missing address was a document that could
// reach the channel; the main frame now goes to no address but the page's.
test('a missing page gives no error page to invoke a command from', { timeout: 60_000 }, async () => {
  const from = session.log().length
  await session.page.evaluate("window.e2eStillHere = true; location.href = 'app://localhost/no-such-page'; true")
  await session.program.waitForOutput('Refused navigation of window main to app://localhost/no-such-page', { from, timeoutMs: 15_000 })
  assert.equal(await session.page.evaluate("location.protocol + ' ' + (window.e2eStillHere === true)"), 'app: true')
  assert.deepEqual(await session.invoke('plugin:app|name'), { ok: true, value: 'trelvo' })
})

test('deeply nested arguments are refused and the program lives on', { timeout: 60_000 }, async () => {
  const deep = (open, inner, close) => `${JSON.stringify(open)}.repeat(100000) + ${JSON.stringify(inner)} + ${JSON.stringify(close)}.repeat(100000)`
  const calls = [
    ['plugin:event|emit', `'{"event":"deep","payload":' + ${deep('[', '', ']')} + '}'`],
    ['plugin:tray|new', `'{"options":' + ${deep('{"a":', '1', '}')} + '}'`],
    ['resize_window', `'{"width":' + ${deep('[', '', ']')} + ',"height":1}'`],
  ]
  for (const [name, text] of calls) {
    const answer = await session.invokeText(name, text)
    assert.equal(answer.ok, false, name)
    assert.match(answer.error, /nested deeper than 256 levels/, name)
  }
  assert.equal(session.program.exited, false, 'the program died')
  assert.deepEqual(await session.invoke('get_demo_mode'), { ok: true, value: false })
})

test('no other way out: unknown schemes, permissions, downloads, new windows', { timeout: 60_000 }, async () => {
  const opened = path.join(session.dir, 'opened')
  fs.writeFileSync(path.join(session.bin, 'xdg-open'), `#!/bin/sh\necho "$@" >> '${opened}'\n`, { mode: 0o755 })
  const out = await session.page.evaluate(`(async () => {
    const bounded = (p) => Promise.race([p, new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000))])
    const out = {}
    out.geolocation = await bounded(new Promise((resolve) =>
      navigator.geolocation.getCurrentPosition(() => resolve('granted'), (e) => resolve('refused ' + e.code))))
    out.notifications = await bounded(Notification.requestPermission())
    out.clipboard = await bounded(navigator.clipboard.readText().then(() => 'read', () => 'refused'))
    out.camera = await bounded(navigator.mediaDevices?.getUserMedia({ video: true }).then(() => 'granted', () => 'refused') ?? 'absent')
    const opened = window.open('app://localhost/index.html')
    await new Promise((resolve) => setTimeout(resolve, 500))
    out.newWindow = opened === null || opened.closed ? 'refused' : 'opened'
    const link = (href, download) => {
      const a = document.createElement('a')
      a.href = href
      if (download) a.download = download
      document.body.appendChild(a)
      a.click()
      a.remove()
    }
    link('trelvo-e2e-unknown:hello')
    link('mailto:someone@example.com')
    link('data:text/plain,secret', 'secret.txt')
    return out
  })()`)
  assert.notEqual(out.geolocation, 'granted')
  assert.equal(out.notifications, 'denied')
  assert.equal(out.clipboard, 'refused')
  assert.notEqual(out.camera, 'granted')
  assert.equal(out.newWindow, 'refused')
  const targets = await (await fetch(`http://127.0.0.1:${session.devtoolsPort}/json/list`)).json()
  assert.deepEqual(targets.filter((t) => t.type === 'page').map((t) => t.url), ['app://localhost/index.html'])
  await sleep(SETTLE_MS)
  assert.equal(fs.existsSync(opened), false, 'the page had the desktop open a link')
  const downloads = path.join(session.home, 'Downloads')
  assert.deepEqual(fs.existsSync(downloads) ? fs.readdirSync(downloads) : [], [], 'the page downloaded a file')
  assert.equal(await session.page.evaluate('location.href'), 'app://localhost/index.html')
})
