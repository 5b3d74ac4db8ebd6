// The page's reach is limited: a framework command outside its grants is
// refused, and the file-read plug-in reads nothing outside the icons folder,
// while the granted calls still work through the same transport.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { Session } from '../lib/session.mjs'
import { ICONS, BREVINT, iconsFolderUnavailable, prepareIconsFolder } from '../lib/icons_folder.mjs'

let session
before(async () => { session = await Session.open('page_limits') })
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
