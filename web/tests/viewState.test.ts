import { describe, expect, it, vi } from 'vitest'
import type { ComponentProps, Notification } from '../src/types'
import { afterFrames, DEC_05_1507, mountPage, notification, plain, settle } from './harness'

vi.mock('@/bridge', () => import('./fakeBridge'))

const NOW = Date.parse('2025-12-05T12:00:00Z') / 1000
const SHOWN_DEADLINE = 'Dec 05, 2025, 03:07 PM'
const KEPT = [{ name: 'Kept', version: '1' }]
const PACKAGES = notification().packages

type Start = { view: string; props?: ComponentProps; previous?: string }

async function pageIn(start: Start) {
  const page = await mountPage()
  page.store.handleChangeComponent(start.view, start.props ?? {})
  page.store.previousComponent.value = start.previous
  await settle()
  page.native.calls.length = 0
  return page
}

function plainProps(props: ComponentProps): ComponentProps {
  return Object.fromEntries(
    Object.entries(props).map(([k, v]) => [k, typeof v === 'string' ? plain(v) : v]),
  )
}

describe('notification batches', () => {
  it.each<{ name: string; start: Start; batch: Notification[]; view: string; props: ComponentProps; previous: string | undefined }>([
    {
      name: 'first notification not reminded (null), later one reminded',
      start: { view: 'NoUpdates' },
      batch: [notification({ last_reminded_at: null }), notification({ id: 'n-2' })],
      view: 'NoUpdates', props: {}, previous: 'NoUpdates',
    },
    {
      name: 'reminded at 0 counts as never reminded',
      start: { view: 'RestartInitiated', props: { packages: KEPT } },
      batch: [notification({ last_reminded_at: 0, status: 'InProgress' })],
      view: 'NoUpdates', props: {}, previous: 'NoUpdates',
    },
    {
      name: 'Pending restart',
      start: { view: 'NoUpdates' },
      batch: [notification()],
      view: 'RestartRequired',
      props: { notificationId: 'n-1', customMessage: null, packages: PACKAGES, restartDeadline: SHOWN_DEADLINE, deadlineAt: DEC_05_1507 },
      previous: 'RestartRequired',
    },
    {
      name: 'Unspecified install with a custom message',
      start: { view: 'NoUpdates' },
      batch: [notification({ title: 'InstallUpdates', status: 'Unspecified', custom_message: 'Patch day' })],
      view: 'InstallUpdates',
      props: { notificationId: 'n-1', customMessage: 'Patch day', packages: PACKAGES, installDeadline: SHOWN_DEADLINE, deadlineAt: DEC_05_1507 },
      previous: 'InstallUpdates',
    },
    {
      name: 'Pending restart without a deadline shows no deadline',
      start: { view: 'NoUpdates' },
      batch: [notification({ deadline_at: null })],
      view: 'RestartRequired',
      props: { notificationId: 'n-1', customMessage: null, packages: PACKAGES, restartDeadline: '', deadlineAt: null },
      previous: 'RestartRequired',
    },
    {
      name: 'Failed, whatever the title, drops the kept packages',
      start: { view: 'RestartInitiated', props: { packages: KEPT } },
      batch: [notification({ title: 'InstallUpdates', status: 'Failed' })],
      view: 'SomethingFailed', props: {}, previous: 'SomethingFailed',
    },
    {
      name: 'InProgress restart from no view',
      start: { view: 'NoUpdates' },
      batch: [notification({ status: 'InProgress', custom_message: 'Hold on' })],
      view: 'RestartInitiated',
      props: { hasDeadlinePassed: false, customMessage: 'Hold on', packages: PACKAGES },
      previous: 'RestartInitiated',
    },
    {
      name: 'Awaiting install whose deadline has passed',
      start: { view: 'InstallUpdates', props: { installDeadline: SHOWN_DEADLINE } },
      batch: [notification({ title: 'InstallUpdates', status: 'Awaiting', deadline_at: NOW - 30 })],
      view: 'InstallStarted',
      props: { hasDeadlinePassed: true, customMessage: null, packages: PACKAGES },
      previous: 'InstallStarted',
    },
    {
      name: 'InProgress while in progress keeps the view and only its packages',
      start: { view: 'InstallStarted', props: { hasDeadlinePassed: false, customMessage: 'Old', packages: KEPT }, previous: 'InstallStarted' },
      batch: [notification({ status: 'InProgress', custom_message: 'New' })],
      view: 'InstallStarted', props: { packages: KEPT }, previous: 'InstallStarted',
    },
    {
      name: 'InProgress with another title leaves the view',
      start: { view: 'NoUpdates' },
      batch: [notification({ title: 'SomethingFailed', status: 'InProgress' })],
      view: 'NoUpdates',
      props: { hasDeadlinePassed: false, customMessage: null, packages: PACKAGES },
      previous: 'NoUpdates',
    },
    {
      name: 'Pending after an in-progress view takes the new packages',
      start: { view: 'RestartInitiated', props: { packages: KEPT }, previous: 'RestartInitiated' },
      batch: [notification({ title: 'InstallUpdates' })],
      view: 'InstallUpdates',
      props: { notificationId: 'n-1', customMessage: null, packages: PACKAGES, installDeadline: SHOWN_DEADLINE, deadlineAt: DEC_05_1507 },
      previous: 'InstallUpdates',
    },
    {
      name: 'empty batch after RestartInitiated leaves it',
      start: { view: 'RestartInitiated', props: { packages: KEPT }, previous: 'RestartInitiated' },
      batch: [],
      view: 'RestartInitiated', props: { packages: KEPT }, previous: 'RestartInitiated',
    },
    {
      name: 'empty batch after InstallStarted shows nothing to do',
      start: { view: 'InstallStarted', props: { packages: KEPT }, previous: 'InstallStarted' },
      batch: [],
      view: 'NoUpdates', props: {}, previous: 'NoUpdates',
    },
  ])('$name', async ({ start, batch, view, props, previous }) => {
    const { native, store } = await pageIn(start)
    await native.fire('notification', { notifications: batch, should_display_reminder: false })
    await settle()
    expect(store.currentComponent.value).toBe(view)
    expect(plainProps(store.componentProps.value)).toEqual(props)
    expect(store.previousComponent.value).toBe(previous)
  })

  it.each<{ name: string; batch: Notification[]; remind: boolean; fails: boolean; calls: number; view: string }>([
    { name: 'reminder asked', batch: [notification()], remind: true, fails: false, calls: 1, view: 'RestartRequired' },
    { name: 'reminder not asked', batch: [notification()], remind: false, fails: false, calls: 0, view: 'RestartRequired' },
    { name: 'reminder fails, batch still shown', batch: [notification()], remind: true, fails: true, calls: 1, view: 'RestartRequired' },
    { name: 'empty batch never reminds', batch: [], remind: true, fails: false, calls: 0, view: 'NoUpdates' },
  ])('$name', async ({ batch, remind, fails, calls, view }) => {
    const { native, store } = await pageIn({ view: 'NoUpdates' })
    if (fails) native.answers.set('display_reminder', () => { throw 'no tray rectangle' })
    await native.fire('notification', { notifications: batch, should_display_reminder: remind })
    await settle()
    expect(native.callsOf('display_reminder')).toHaveLength(calls)
    expect(store.currentComponent.value).toBe(view)
    const errors = native.logLines().filter(([level]) => level === 'error')
    expect(errors).toEqual(fails ? [['error', 'Error displaying reminder no tray rectangle']] : [])
  })

  it('lets a later batch decide over one still waiting for its reminder', async () => {
    const { native, store } = await pageIn({ view: 'NoUpdates' })
    let release = () => undefined as void
    native.answers.set('display_reminder', () => new Promise<null>((r) => (release = () => r(null))))
    const first = native.fire('notification', { notifications: [notification()], should_display_reminder: true })
    await settle()
    await native.fire('notification', { notifications: [notification({ status: 'Failed' })], should_display_reminder: false })
    release()
    await first
    await settle()
    expect(store.currentComponent.value).toBe('SomethingFailed')
  })
})

describe('view buttons', () => {
  it.each<{ name: string; batch: Notification; fails: boolean; button: string; view: string; props: ComponentProps }>([
    {
      name: 'Restart Now accepted',
      batch: notification(), fails: false, button: 'Restart Now',
      view: 'RestartInitiated', props: { hasDeadlinePassed: false, packages: PACKAGES },
    },
    {
      name: 'Install Updates accepted after its deadline',
      batch: notification({ title: 'InstallUpdates', deadline_at: NOW - 3600 }), fails: false, button: 'Install Updates',
      view: 'InstallStarted', props: { hasDeadlinePassed: true, packages: PACKAGES },
    },
    {
      name: 'Restart Now refused',
      batch: notification(), fails: true, button: 'Restart Now',
      view: 'SomethingFailed', props: {},
    },
    {
      name: 'Install Updates refused',
      batch: notification({ title: 'InstallUpdates' }), fails: true, button: 'Install Updates',
      view: 'SomethingFailed', props: {},
    },
  ])('$name', async ({ batch, fails, button, view, props }) => {
    const { native, store, wrapper } = await pageIn({ view: 'NoUpdates' })
    if (fails) native.answers.set('dismiss_notification', () => { throw 'agent unavailable' })
    await native.fire('notification', { notifications: [batch], should_display_reminder: false })
    await settle()
    expect(wrapper.get('button.button').text()).toBe(button)
    await wrapper.get('button.button').trigger('click')
    await settle()
    expect(native.callsOf('dismiss_notification')).toEqual([{ notificationId: 'n-1' }])
    expect(store.currentComponent.value).toBe(view)
    expect(store.componentProps.value).toEqual(props)
    // A button never chooses the previous view; only batches do.
    expect(store.previousComponent.value).toBe(batch.title)
    const errors = native.logLines().filter(([level]) => level === 'error')
    expect(errors).toEqual(fails ? [['error', 'Error dismissing notification agent unavailable']] : [])
  })

  it.each([
    { title: 'RestartRequired', progress: 'RestartInitiated', after: 'RestartInitiated' },
    { title: 'InstallUpdates', progress: 'InstallStarted', after: 'NoUpdates' },
  ])('$title: press, in-progress batch, then an empty batch shows $after', async ({ title, progress, after }) => {
    const { native, store, wrapper } = await pageIn({ view: 'NoUpdates' })
    const batch = (n: Notification[]) => native.fire('notification', { notifications: n, should_display_reminder: false })
    await batch([notification({ title })])
    await settle()
    await wrapper.get('button.button').trigger('click')
    await settle()
    expect([store.currentComponent.value, store.previousComponent.value]).toEqual([progress, title])

    await batch([notification({ title, status: 'InProgress', packages: [{ name: 'Other', version: '9' }] })])
    await settle()
    expect([store.currentComponent.value, store.previousComponent.value]).toEqual([progress, progress])
    expect(store.componentProps.value).toEqual({ packages: PACKAGES })

    await batch([])
    await settle()
    expect(store.currentComponent.value).toBe(after)
  })

  it('yields to a batch that arrives while the press waits', async () => {
    const { native, store, wrapper } = await pageIn({ view: 'NoUpdates' })
    await native.fire('notification', { notifications: [notification()], should_display_reminder: false })
    await settle()
    let accept = () => undefined as void
    native.answers.set('dismiss_notification', () => new Promise((r) => (accept = () => r('n-1'))))
    await wrapper.get('button.button').trigger('click')
    await native.fire('notification', { notifications: [notification({ status: 'Failed' })], should_display_reminder: false })
    accept()
    await settle()
    expect(store.currentComponent.value).toBe('SomethingFailed')
  })
})

describe('window size follows the drawn content', () => {
  const twoPackages = notification()
  const fourPackages = notification({
    packages: [...PACKAGES, { name: 'Mail', version: '2' }, { name: 'Chat', version: '5' }],
  })

  it.each<{ name: string; from: Notification; to: Notification }>([
    { name: 'new properties, same view', from: twoPackages, to: fourPackages },
    { name: 'new view', from: twoPackages, to: notification({ status: 'Failed' }) },
    { name: 'new view and properties', from: fourPackages, to: notification({ title: 'InstallUpdates' }) },
  ])('$name: one resize, to the new height', async ({ from, to }) => {
    const { native, wrapper } = await pageIn({ view: 'NoUpdates' })
    await native.fire('notification', { notifications: [from], should_display_reminder: false })
    await settle()
    await afterFrames()
    const before = (wrapper.element as HTMLElement).clientHeight
    native.calls.length = 0
    await native.fire('notification', { notifications: [to], should_display_reminder: false })
    await afterFrames()
    const after = (wrapper.element as HTMLElement).clientHeight
    expect(after).not.toBe(before)
    expect(native.callsOf('resize_window')).toEqual([{ width: 340, height: after }])
  })
})

describe('demo mode', () => {
  it.each<{ key: string; view: string; deadline?: string }>([
    { key: 'Digit1', view: 'RestartRequired', deadline: 'Dec 05, 2025, 01:00 PM' },
    { key: 'Numpad1', view: 'RestartRequired', deadline: 'Dec 05, 2025, 01:00 PM' },
    { key: 'Digit2', view: 'InstallUpdates', deadline: 'Dec 05, 2025, 01:00 PM' },
    { key: 'Numpad2', view: 'InstallUpdates', deadline: 'Dec 05, 2025, 01:00 PM' },
    { key: 'Digit0', view: 'NoUpdates' },
    { key: 'Numpad0', view: 'NoUpdates' },
    { key: 'KeyA', view: 'InstallStarted' },
  ])('key $key shows $view', async ({ key, view, deadline }) => {
    const { native, store, wrapper } = await mountPage((n) => n.answers.set('get_demo_mode', () => true))
    store.handleChangeComponent('InstallStarted', {})
    await settle()
    window.dispatchEvent(new KeyboardEvent('keydown', { code: key }))
    await settle()
    expect(store.currentComponent.value).toBe(view)
    if (deadline) {
      expect(plain(wrapper.get('.alert-deadline').text())).toBe(deadline)
      expect(wrapper.find('.accordion').exists()).toBe(false)
    }
    native.calls.length = 0
    if (view === 'RestartRequired' || view === 'InstallUpdates') {
      await wrapper.get('button.button').trigger('click')
      await settle()
      expect(store.currentComponent.value).toBe(view === 'RestartRequired' ? 'RestartInitiated' : 'InstallStarted')
      expect(store.componentProps.value).toEqual({ hasDeadlinePassed: false, packages: undefined })
      expect(native.callsOf('dismiss_notification')).toEqual([])
    }
  })

  it('removes its key handler when the page goes away', async () => {
    const { store, wrapper } = await mountPage((n) => n.answers.set('get_demo_mode', () => true))
    wrapper.unmount()
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Digit1' }))
    expect(store.currentComponent.value).toBe('NoUpdates')
  })
})

describe('formatTimestamp', () => {
  it.each<{ seconds: number | null | undefined; text: string }>([
    { seconds: DEC_05_1507, text: 'Dec 05, 2025, 03:07 PM' },
    { seconds: 1767225599, text: 'Dec 31, 2025, 11:59 PM' },
    { seconds: 1735689600, text: 'Jan 01, 2025, 12:00 AM' },
    { seconds: null, text: 'Jan 01, 1970, 12:00 AM' },
    { seconds: undefined, text: 'Jan 01, 1970, 12:00 AM' },
  ])('$seconds gives $text in UTC', async ({ seconds, text }) => {
    const { formatTimestamp } = await import('../src/lib/formatTimestamp')
    expect(plain(formatTimestamp(seconds))).toBe(text)
  })
})
