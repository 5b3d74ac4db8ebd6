// What the user should see and the agent should hear, computed independently
// of the program: deadline texts, package order, the user's names.

import os from 'node:os'
import fs from 'node:fs'

export const nowSeconds = () => Math.floor(Date.now() / 1000)

// The deadline as the page writes it (en-US, the program runs with TZ=UTC).
// Engines differ in the blank before AM/PM, so blanks are compared loosely.
export function deadlineText(seconds) {
  return normaliseBlanks(new Intl.DateTimeFormat('en-US', {
    month: 'short', day: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: true, timeZone: 'UTC',
  }).format(new Date(seconds * 1000)))
}

export function normaliseBlanks(text) {
  return text?.replace(/[\u00a0\u202f\s]+/g, ' ').trim() ?? text
}

// First-party packages first, then by name ignoring case; stable.
export function sortedPackages(packages) {
  return packages
    .map((p, i) => ({ p, i }))
    .sort((a, b) => {
      if (!!a.p.first_party !== !!b.p.first_party) return a.p.first_party ? -1 : 1
      const x = a.p.name.toLowerCase()
      const y = b.p.name.toLowerCase()
      return x < y ? -1 : x > y ? 1 : a.i - b.i
    })
    .map(({ p }) => ({ name: p.name, version: p.version }))
}

// The login name and the real name (the full-name field up to its first comma)
// of the user the program runs as.
export function currentUser() {
  const { username, uid } = os.userInfo()
  const entry = fs.readFileSync('/etc/passwd', 'utf8').split('\n').map((l) => l.split(':')).find((f) => Number(f[2]) === uid)
  const realName = (entry?.[4] ?? '').split(',')[0]
  return { username, realName: realName || null }
}
