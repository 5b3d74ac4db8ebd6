import { describe, expect, it, vi } from 'vitest'
import type { TrayIconEvent } from '../src/bridge/index'
import { mountPage, settle, type Native } from './harness'

vi.mock('@/bridge', () => import('./fakeBridge'))

const LIGHT = '/assets/brevint-logo/light-mode/'
const DARK = '/assets/brevint-logo/dark-mode/'
const frame = (folder: string, i: number) => `${folder}loading/bv-logo-loading-${i}.png`
const IN_PROGRESS_PROPS = { packages: [] }

async function trayPage(prepare: (n: Native) => void = () => undefined) {
  const page = await mountPage(prepare)
  return { ...page, tray: page.native.tray() }
}

function propsFor(view: string) {
  if (view === 'InstallUpdates') return { installDeadline: 'x' }
  if (view === 'RestartRequired') return { restartDeadline: 'x' }
  return IN_PROGRESS_PROPS
}

async function show(store: Awaited<ReturnType<typeof trayPage>>['store'], view: string) {
  store.handleChangeComponent(view, propsFor(view))
  await settle()
}

async function tick(ms: number) {
  await vi.advanceTimersByTimeAsync(ms)
  await settle()
}

describe('tray images', () => {
  it('starts with the light plain logo as a template image', async () => {
    const { tray, native } = await trayPage()
    expect(tray.shown).toEqual([`${LIGHT}bv-logo.png`])
    expect(tray.template).toBe(true)
    expect(native.trayOptions[0]).toEqual({ id: 'tray', action: expect.any(Function) })
  })

  it.each<{ view: string; dark: boolean; image: string }>([
    { view: 'RestartRequired', dark: false, image: `${LIGHT}bv-logo-pending.png` },
    { view: 'InstallUpdates', dark: false, image: `${LIGHT}bv-logo-pending.png` },
    { view: 'SomethingFailed', dark: false, image: `${LIGHT}bv-logo-pending.png` },
    { view: 'RestartRequired', dark: true, image: `${DARK}bv-logo-pending.png` },
    { view: 'SomethingFailed', dark: true, image: `${DARK}bv-logo-pending.png` },
    { view: 'RestartInitiated', dark: false, image: frame(LIGHT, 0) },
    { view: 'InstallStarted', dark: true, image: frame(DARK, 0) },
    { view: 'Unknown', dark: true, image: `${DARK}bv-logo.png` },
  ])('$view in dark=$dark shows $image', async ({ view, dark, image }) => {
    const { tray, store, native } = await trayPage()
    native.dark = dark
    await show(store, view)
    expect(tray.image).toBe(image)
    expect(tray.template).toBe(true)
  })

  it('and back to the plain logo for NoUpdates in the appearance asked at that change', async () => {
    const { tray, store, native } = await trayPage()
    await show(store, 'RestartRequired')
    native.dark = true
    await show(store, 'NoUpdates')
    expect(tray.image).toBe(`${DARK}bv-logo.png`)
  })

  it('animates 12 frames, one every 200 ms, until a still view', async () => {
    const { tray, store, native } = await trayPage()
    await show(store, 'RestartInitiated')
    const start = tray.shown.length
    await tick(199)
    expect(tray.shown.length).toBe(start)
    await tick(1 + 200 * 11)
    expect(tray.shown.slice(start - 1)).toEqual([...Array.from({ length: 12 }, (_, i) => frame(LIGHT, i)), frame(LIGHT, 0)])
    expect(tray.template).toBe(true)

    // Another in-progress view keeps the animation going without a restart.
    const requests = native.assetRequests.length
    const before = tray.shown.length
    await show(store, 'InstallStarted')
    await tick(200)
    expect(tray.shown.slice(before)).toEqual([frame(LIGHT, 1)])
    expect(native.callsOf('check_is_dark_themed')).toHaveLength(2)

    await show(store, 'NoUpdates')
    const stopped = tray.shown.length
    await tick(2000)
    expect(tray.shown.length).toBe(stopped)
    expect(tray.image).toBe(`${LIGHT}bv-logo.png`)

    // The frames and the still logos stay loaded for the next start.
    await show(store, 'RestartInitiated')
    expect(native.assetRequests.length).toBe(requests)
    expect(tray.image).toBe(frame(LIGHT, 0))
  })

  it('reloads the frames when the appearance turns dark during the animation', async () => {
    const { tray, store, native } = await trayPage()
    await show(store, 'InstallStarted')
    await tick(400)
    await native.fire('is_dark_themed', true)
    await settle()
    expect(native.assetRequests.slice(-12)).toEqual(Array.from({ length: 12 }, (_, i) => frame(DARK, i)))
    const before = tray.shown.length
    await tick(400)
    expect(tray.shown.slice(before)).toEqual([frame(DARK, 3), frame(DARK, 4)])
  })

  it('reloads the frames when the appearance turns while the first frame is being set', async () => {
    const { tray, store, native } = await trayPage()
    const setIcon = tray.setIcon.bind(tray)
    let release = () => undefined as void
    tray.setIcon = (image) =>
      image?.label === frame(LIGHT, 0) ? new Promise((r) => (release = () => r(setIcon(image)))) : setIcon(image)
    store.handleChangeComponent('RestartInitiated', IN_PROGRESS_PROPS)
    await settle()
    await native.fire('is_dark_themed', true)
    await settle()
    release()
    await tick(400)
    expect(tray.shown.slice(-2)).toEqual([frame(DARK, 1), frame(DARK, 2)])
  })

  it('changes a still logo only at the next view change when the appearance turns', async () => {
    const { tray, store, native } = await trayPage()
    await show(store, 'RestartRequired')
    await native.fire('is_dark_themed', true)
    await settle()
    expect(tray.image).toBe(`${LIGHT}bv-logo-pending.png`)
    native.dark = true
    await show(store, 'SomethingFailed')
    expect(tray.image).toBe(`${DARK}bv-logo-pending.png`)
  })

  it.each<{ name: string; view: string; breakIt: (n: Native) => void; error: string }>([
    { name: 'appearance query fails', view: 'RestartRequired', breakIt: (n) => n.answers.set('check_is_dark_themed', () => { throw 'defaults missing' }), error: 'defaults missing' },
    { name: 'image missing', view: 'RestartRequired', breakIt: (n) => n.missingAssets.add(`${LIGHT}bv-logo-pending.png`), error: 'Error fetching image: Error: request for' },
    { name: 'image not decoded', view: 'RestartRequired', breakIt: (n) => (n.failDecode = true), error: 'Error fetching image: image decode failed' },
    { name: 'image refused', view: 'RestartRequired', breakIt: (n) => (n.failSetIcon = true), error: 'Error setting icon: set icon failed' },
    { name: 'a frame missing', view: 'RestartInitiated', breakIt: (n) => n.missingAssets.add(frame(LIGHT, 7)), error: 'Error fetching image: Error: request for' },
  ])('$name: the icon keeps its image', async ({ view, breakIt, error }) => {
    const { tray, store, native } = await trayPage()
    breakIt(native)
    native.calls.length = 0
    await show(store, view)
    await tick(1000)
    expect(tray.image).toBe(`${LIGHT}bv-logo.png`)
    const errors = native.logLines().filter(([level]) => level === 'error').map(([, m]) => m)
    expect(errors.filter((m) => m.startsWith(error))).toHaveLength(1)
  })

  it('lets the latest view decide when view changes overlap', async () => {
    const { tray, store, native } = await trayPage()
    const answers: ((dark: boolean) => void)[] = []
    native.answers.set('check_is_dark_themed', () => new Promise<boolean>((r) => answers.push(r)))
    store.handleChangeComponent('RestartInitiated', IN_PROGRESS_PROPS)
    await settle()
    store.handleChangeComponent('RestartRequired', { restartDeadline: 'x' })
    await settle()
    answers[1]!(false)
    await settle()
    answers[0]!(false)
    await tick(1000)
    expect(tray.image).toBe(`${LIGHT}bv-logo-pending.png`)
  })
})

describe('image lifetime', () => {
  const VIEWS = ['RestartRequired', 'RestartInitiated', 'InstallStarted', 'NoUpdates', 'SomethingFailed', 'InstallUpdates']
  const errorLines = (native: Native) => native.logLines().filter(([level]) => level !== 'log')
  const liveLabels = (native: Native) => [...native.liveImages.values()].sort()

  it('holds one image per appearance and kind and the frames of one appearance, whatever the history', async () => {
    const { tray, store, native } = await trayPage()
    for (let i = 0; i < 60; i++) {
      // The appearance turns every few changes, now and then as an event
      // during the animation; the pace varies from no wait to a few frames.
      if (i % 5 === 3) native.dark = !native.dark
      if (i % 7 === 5) await native.fire('is_dark_themed', !native.dark)
      const view = VIEWS[i % VIEWS.length]!
      store.handleChangeComponent(view, propsFor(view))
      await tick([0, 0, 50, 450][i % 4]!)
    }
    await show(store, 'InstallStarted')
    await tick(1000)

    const folder = native.dark ? DARK : LIGHT
    const frames = Array.from({ length: 12 }, (_, i) => frame(folder, i))
    const stills = [LIGHT, DARK].flatMap((f) => [`${f}bv-logo.png`, `${f}bv-logo-pending.png`])
    expect(liveLabels(native)).toEqual([...stills, ...frames].sort())
    expect(native.nextRid).toBeGreaterThan(60)
    expect(tray.image).toBe(frame(folder, 5))
    expect(errorLines(native)).toEqual([])
  }, 30_000)

  it('closes the frames of the old appearance when it turns during the animation', async () => {
    const { tray, store, native } = await trayPage()
    await show(store, 'InstallStarted')
    const light = [...native.liveImages].filter(([, label]) => label.includes('/loading/')).map(([rid]) => rid)
    expect(light).toHaveLength(12)

    await native.fire('is_dark_themed', true)
    await settle()
    expect(native.closed).toEqual(light)
    await tick(400)
    expect(tray.shown.slice(-2)).toEqual([frame(DARK, 1), frame(DARK, 2)])
    expect(errorLines(native)).toEqual([])
  })

  it('closes frames that arrive after the appearance turned back', async () => {
    const { tray, store, native } = await trayPage()
    await show(store, 'InstallStarted')
    // Dark and back to light before the dark frames have loaded.
    void native.fire('is_dark_themed', true)
    await Promise.resolve()
    await Promise.resolve()
    await native.fire('is_dark_themed', false)
    await tick(400)
    expect(native.assetRequests.filter((r) => r.startsWith(`${DARK}loading/`))).toHaveLength(12)
    expect(liveLabels(native).filter((l) => l.includes('/loading/'))).toEqual(
      Array.from({ length: 12 }, (_, i) => frame(LIGHT, i)).sort(),
    )
    expect(tray.shown.slice(-2)).toEqual([frame(LIGHT, 1), frame(LIGHT, 2)])
  })

  it('closes the frames that loaded when one of them failed', async () => {
    const { store, native } = await trayPage((n) => n.missingAssets.add(frame(LIGHT, 7)))
    await show(store, 'RestartInitiated')
    await tick(400)
    expect(liveLabels(native)).toEqual([`${LIGHT}bv-logo.png`])
    expect(native.closed).toHaveLength(11)
  })

  it('closes a custom logo once it is shown, and one of an outrun view change without showing it', async () => {
    const LOGO = '/icons/notification_light.png'
    const { tray, store, native } = await trayPage((n) => {
      n.answers.set('get_tray_icon_path', () => LOGO)
      n.files.set(LOGO, 'custom logo')
    })
    expect(tray.shown).toEqual(['custom logo'])
    await show(store, 'RestartRequired')
    expect(native.liveImages.size).toBe(0)
    expect(native.closed).toHaveLength(2)

    // The first change's logo is still being read when the second one starts.
    const reads: (() => void)[] = []
    native.answers.set('get_tray_icon_path', () => new Promise((r) => reads.push(() => r(LOGO))))
    store.handleChangeComponent('NoUpdates', {})
    await settle()
    store.handleChangeComponent('SomethingFailed', {})
    await settle()
    reads[0]!()
    await settle()
    expect(tray.shown).toHaveLength(2)
    reads[1]!()
    await settle()
    expect(tray.shown).toHaveLength(3)
    expect(native.liveImages.size).toBe(0)
    expect(errorLines(native)).toEqual([])
  })
})

describe('frames and appearance', () => {
  it.each<{ name: string; between: (n: Native) => Promise<void> | void }>([
    { name: 'the appearance is found turned at the next view change', between: (n) => void (n.dark = true) },
    {
      name: 'the appearance event arrives while no animation runs',
      between: async (n) => {
        n.dark = true
        await n.fire('is_dark_themed', true)
      },
    },
  ])('every frame matches the appearance after it turned between two in-progress views: $name', async ({ between }) => {
    const { tray, store, native } = await trayPage()
    await show(store, 'RestartInitiated')
    await tick(400)
    await show(store, 'NoUpdates')
    await between(native)
    const before = tray.shown.length
    await show(store, 'InstallStarted')
    await tick(600)
    expect(tray.shown.slice(before)).toEqual([0, 1, 2, 3].map((i) => frame(DARK, i)))
  })
})

describe('custom logos', () => {
  const LIGHT_LOGO = '/Library/Application Support/Brevint/icons/notification_light.png'
  const DARK_LOGO = '/Library/Application Support/Brevint/icons/notification_dark.png'
  const paths = (light: string | null, dark: string | null) => (n: Native) =>
    n.answers.set('get_tray_icon_path', (args) => (args?.iconType === 'Light' ? light : dark))

  it.each<{ name: string; light: string | null; dark: string | null; files: boolean; dark_: boolean; used: boolean }>([
    { name: 'both present, light', light: LIGHT_LOGO, dark: DARK_LOGO, files: true, dark_: false, used: true },
    { name: 'both present, dark', light: LIGHT_LOGO, dark: DARK_LOGO, files: true, dark_: true, used: true },
    { name: 'paths named, files missing', light: LIGHT_LOGO, dark: DARK_LOGO, files: false, dark_: false, used: false },
    { name: 'only the light path', light: LIGHT_LOGO, dark: '', files: true, dark_: false, used: false },
    { name: 'only the dark path', light: null, dark: DARK_LOGO, files: true, dark_: true, used: false },
  ])('$name', async ({ light, dark, files, dark_, used }) => {
    const { tray, store, native } = await trayPage((n) => {
      paths(light, dark)(n)
      n.dark = dark_
      if (files) {
        n.files.set(LIGHT_LOGO, 'custom light logo')
        n.files.set(DARK_LOGO, 'custom dark logo')
      }
    })
    const folder = dark_ ? DARK : LIGHT
    for (const [view, builtIn] of [
      ['RestartRequired', `${folder}bv-logo-pending.png`],
      ['RestartInitiated', frame(folder, 3)],
      ['NoUpdates', `${folder}bv-logo.png`],
    ] as const) {
      native.calls.length = 0
      await show(store, view)
      await tick(600)
      expect(tray.image).toBe(used ? `custom ${dark_ ? 'dark' : 'light'} logo` : builtIn)
      expect(tray.template).toBe(!used)
      const lines = native.logLines().map(([level, m]) => `${level} ${m.split(':')[0]}`)
      const failed = Boolean(light && dark) && !files
      expect(lines.filter((l) => l.startsWith('error Error reading image file') || l.startsWith('warn Custom logo failed'))).toEqual(
        failed ? ['error Error reading image file', 'warn Custom logo failed, using default'] : [],
      )
    }
  })

  it('logs what it found at start-up', async () => {
    const found = await trayPage(paths(LIGHT_LOGO, DARK_LOGO))
    expect(found.native.logLines()).toContainEqual(['log', `Custom logos found - Light: ${LIGHT_LOGO} Dark: ${DARK_LOGO}`])
    const partial = await trayPage(paths(LIGHT_LOGO, null))
    expect(partial.native.logLines()).toContainEqual(['log', 'Custom logos not found or incomplete'])
    expect(partial.native.logLines()).toContainEqual(['log', 'Custom logo file path loaded: null'])
  })
})

describe('tray press', () => {
  const press = (over: Partial<TrayIconEvent>): TrayIconEvent => ({
    type: 'Click',
    id: 'tray',
    position: { x: 10, y: 5 },
    rect: { position: { x: 0, y: 0 }, size: { width: 22, height: 22 } },
    button: 'Left',
    buttonState: 'Down',
    ...over,
  })

  it.each<{ name: string; event: TrayIconEvent; visible: boolean; minimized: boolean; failOn?: string; steps: string[]; resized: boolean; logged?: string }>([
    { name: 'visible window hides', event: press({}), visible: true, minimized: false, steps: ['isVisible', 'isMinimized', 'hide'], resized: false, logged: 'Tray icon changed successfully' },
    { name: 'minimised window only unminimises', event: press({}), visible: true, minimized: true, steps: ['isVisible', 'isMinimized', 'unminimize'], resized: false, logged: 'Tray icon changed successfully' },
    { name: 'hidden window is sized, shown and focused', event: press({}), visible: false, minimized: false, steps: ['isVisible', 'show', 'setFocus'], resized: true, logged: 'Tray icon changed successfully' },
    { name: 'a failing show stops before focus', event: press({}), visible: false, minimized: false, failOn: 'show', steps: ['isVisible', 'show'], resized: true, logged: 'Error changing tray icon: show failed' },
    { name: 'a failing visibility query', event: press({}), visible: true, minimized: false, failOn: 'isVisible', steps: ['isVisible'], resized: false, logged: 'Error changing tray icon: isVisible failed' },
    { name: 'left release is ignored', event: press({ buttonState: 'Up' }), visible: true, minimized: false, steps: [], resized: false },
    { name: 'right press is ignored', event: press({ button: 'Right' }), visible: true, minimized: false, steps: [], resized: false },
    { name: 'double click is ignored', event: press({ type: 'DoubleClick' }), visible: false, minimized: false, steps: [], resized: false },
    { name: 'pointer entering is ignored', event: press({ type: 'Enter', button: undefined, buttonState: undefined }), visible: false, minimized: false, steps: [], resized: false },
  ])('$name', async ({ event, visible, minimized, failOn, steps, resized, logged }) => {
    const { tray, native } = await trayPage()
    Object.assign(native.window, { visible, minimized, failOn: failOn ?? '' })
    native.calls.length = 0
    tray.action!(event)
    await settle()
    expect(native.window.steps).toEqual(steps)
    expect(native.callsOf('resize_window')).toHaveLength(resized ? 1 : 0)
    const lines = native.logLines().filter(([, m]) => !m.startsWith('Window was successfully resized'))
    expect(lines.map(([, m]) => m)).toEqual(logged ? [logged] : [])
  })

  it('a second press while the first still shows the window hides it', async () => {
    const { tray, native } = await trayPage()
    Object.assign(native.window, { visible: false, minimized: false, failOn: '' })
    tray.action!(press({}))
    tray.action!(press({}))
    await settle()
    expect(native.window.steps).toEqual(['isVisible', 'show', 'setFocus', 'isVisible', 'isMinimized', 'hide'])
    expect(native.window.visible).toBe(false)
  })
})
