// Where the program, the fake agent and the artefacts are: from the
// environment (set by CTest), else the repository's build folder.

import path from 'node:path'
import fs from 'node:fs'
import { fileURLToPath } from 'node:url'

export const HERE = path.dirname(fileURLToPath(import.meta.url))
export const E2E_DIR = path.resolve(HERE, '..')
export const REPO = path.resolve(E2E_DIR, '..', '..')
const BUILD = process.env.TRELVO_BUILD_DIR ?? path.join(REPO, 'build')

export const PROGRAM = process.env.TRELVO_BIN ?? path.join(BUILD, 'trelvo')
export const E2E_AGENT = process.env.TRELVO_E2E_AGENT ?? path.join(BUILD, 'e2e-agent')
export const E2E_FRAMES = path.join(BUILD, 'e2e-frames')
export const ARTIFACTS = process.env.TRELVO_E2E_ARTIFACTS ?? path.join(BUILD, 'e2e-artifacts')
export const FIXTURES = path.join(REPO, 'tests', 'fixtures')

export function ensureArtifacts() {
  fs.mkdirSync(ARTIFACTS, { recursive: true })
  return ARTIFACTS
}
