import type { Reporter, TestModule } from 'vitest/node'

// Closes the run with a plain "N passed, N failed" line that CI recognises.
// A test file that fails to load, or an unhandled error, counts as a failure.
export default class CountReporter implements Reporter {
  onTestRunEnd(testModules: ReadonlyArray<TestModule>, unhandledErrors: ReadonlyArray<unknown>): void {
    let passed = 0
    let failed = unhandledErrors.length
    for (const module of testModules) {
      if (module.state() === 'failed' && [...module.children.allTests()].length === 0) failed += 1
      passed += [...module.children.allTests('passed')].length
      failed += [...module.children.allTests('failed')].length
    }
    console.log(`${passed} passed, ${failed} failed`)
  }
}
