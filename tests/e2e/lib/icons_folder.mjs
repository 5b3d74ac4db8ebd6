// The desktop-wide folder of custom tray logos. Tests that need it create what
// is missing and remove exactly that when their session closes; the CTest
// resource lock keeps the scenarios that look at the tray from overlapping.

import fs from 'node:fs'
import path from 'node:path'

export const ICONS = '/Library/Application Support/Brevint/icons/'
export const BREVINT = path.dirname(ICONS.replace(/\/$/, ''))

// Why the folder cannot be used here, or null.
export function iconsFolderUnavailable() {
  if (process.getuid?.() !== 0) return `needs root to create "${ICONS}"`
  return null
}

// Makes the folder (and its parents) if missing; `files` written inside or
// beside it are removed again on close. Refuses to touch files that exist.
export function prepareIconsFolder(session, files) {
  const paths = Object.keys(files)
  const present = paths.filter((f) => fs.existsSync(f) || isLink(f))
  if (present.length) return `${present.join(', ')} already there; not touching them`
  const created = []
  for (let dir = ICONS.replace(/\/$/, ''); !fs.existsSync(dir); dir = path.dirname(dir)) created.unshift(dir)
  fs.mkdirSync(ICONS, { recursive: true })
  session.onClose(() => {
    for (const f of paths) fs.rmSync(f, { force: true })
    for (const dir of [...created].reverse()) fs.rmdirSync(dir)
  })
  for (const [file, content] of Object.entries(files)) {
    if (content && typeof content === 'object' && 'symlinkTo' in content) fs.symlinkSync(content.symlinkTo, file)
    else fs.writeFileSync(file, content)
  }
  return null
}

function isLink(f) {
  try {
    fs.lstatSync(f)
    return true
  } catch {
    return false
  }
}
