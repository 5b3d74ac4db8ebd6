import { describe, expect, it, vi } from 'vitest'
import type { ComponentProps } from '../src/types'
import { afterFrames, mountPage, notification, settle } from './harness'

vi.mock('@/bridge', () => import('./fakeBridge'))

const DEADLINE = 'Dec 05, 2025, 03:07 PM'
const pkgs = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `Package ${i}`, version: `${i}.0` }))

const RESTART_STEPS = 'Before you restart: Keep the computer plugged in Ensure the computer is unlocked Save your work'
const CONNECTION_STEPS = 'Keep in mind: Make sure you are connected to the internet.'
const APPS_NOTE = 'Some applications might close as other scheduled updates are applied.'
const NO_RESTART = 'No restart is required at this time.'

async function showView(view: string, props: ComponentProps) {
  const page = await mountPage()
  page.store.handleChangeComponent(view, props)
  await afterFrames()
  return page
}

const texts = (els: { text(): string }[]) => els.map((e) => e.text().replace(/\s+/g, ' ').trim())

describe('views and texts', () => {
  it.each<{
    name: string
    view: string
    props: ComponentProps
    title: string
    description: string[]
    alert?: [string, string, string]
    instructions: string[]
    progress?: string
    button?: string
  }>([
    {
      name: 'NoUpdates', view: 'NoUpdates', props: {}, title: 'No Action Required', description: [],
      alert: ['success', 'Your computer is currently up to date.', ''], instructions: [],
    },
    {
      name: 'SomethingFailed', view: 'SomethingFailed', props: {}, title: 'Issue Detected', description: [],
      alert: ['danger', "Something went wrong. We're retrying automatically, no action needed.", ''], instructions: [CONNECTION_STEPS],
    },
    {
      name: 'RestartRequired without custom message', view: 'RestartRequired', props: { restartDeadline: DEADLINE, notificationId: 'n' },
      title: 'Restart Required', description: ['A software update requires a system restart.'],
      alert: ['warning', 'Your computer must restart by', DEADLINE], instructions: [RESTART_STEPS], button: 'Restart Now',
    },
    {
      name: 'RestartRequired with an empty custom message', view: 'RestartRequired', props: { restartDeadline: DEADLINE, customMessage: '' },
      title: 'Restart Required', description: [''],
      alert: ['warning', 'Your computer must restart by', DEADLINE], instructions: [RESTART_STEPS], button: 'Restart Now',
    },
    {
      name: 'RestartRequired with a custom message', view: 'RestartRequired', props: { restartDeadline: DEADLINE, customMessage: 'Reboot tonight' },
      title: 'Restart Required', description: ['Reboot tonight'],
      alert: ['warning', 'Your computer must restart by', DEADLINE], instructions: [], button: 'Restart Now',
    },
    {
      name: 'RestartRequired without a deadline has no deadline sentence', view: 'RestartRequired', props: { restartDeadline: '' },
      title: 'Restart Required', description: ['A software update requires a system restart.'],
      instructions: [RESTART_STEPS], button: 'Restart Now',
    },
    {
      name: 'InstallUpdates without a deadline has no deadline sentence', view: 'InstallUpdates', props: { installDeadline: '' },
      title: 'Updates Required', description: ['An update is available and will install while you work.', APPS_NOTE, NO_RESTART],
      instructions: [], button: 'Install Updates',
    },
    {
      name: 'InstallUpdates without custom message', view: 'InstallUpdates', props: { installDeadline: DEADLINE },
      title: 'Updates Required', description: ['An update is available and will install while you work.', APPS_NOTE, NO_RESTART],
      alert: ['warning', 'Your computer must update by', DEADLINE], instructions: [], button: 'Install Updates',
    },
    {
      name: 'InstallUpdates with an empty custom message', view: 'InstallUpdates', props: { installDeadline: DEADLINE, customMessage: '' },
      title: 'Updates Required', description: ['An update is available and will install while you work.', APPS_NOTE, NO_RESTART],
      alert: ['warning', 'Your computer must update by', DEADLINE], instructions: [], button: 'Install Updates',
    },
    {
      name: 'InstallUpdates with a custom message', view: 'InstallUpdates', props: { installDeadline: DEADLINE, customMessage: 'Quick patch' },
      title: 'Updates Required', description: ['Quick patch', APPS_NOTE],
      alert: ['warning', 'Your computer must update by', DEADLINE], instructions: [], button: 'Install Updates',
    },
    {
      name: 'RestartInitiated without custom message', view: 'RestartInitiated', props: { hasDeadlinePassed: false },
      title: 'Preparing for Restart', description: ['The system must restart for updates to complete.'],
      instructions: [RESTART_STEPS], progress: 'Your computer is preparing to restart',
    },
    {
      name: 'RestartInitiated with a custom message', view: 'RestartInitiated', props: { customMessage: 'Almost there' },
      title: 'Preparing for Restart', description: ['Almost there'], instructions: [], progress: 'Your computer is preparing to restart',
    },
    {
      name: 'InstallStarted without custom message', view: 'InstallStarted', props: {},
      title: 'Installing Updates',
      description: ['Your computer is preparing to install updates. Other scheduled updates may also be applied at this time.', NO_RESTART],
      instructions: [], progress: 'Preparing to install updates',
    },
    {
      name: 'InstallStarted with a custom message', view: 'InstallStarted', props: { customMessage: 'Installing the fix' },
      title: 'Installing Updates', description: ['Installing the fix', APPS_NOTE], instructions: [], progress: 'Preparing to install updates',
    },
    {
      name: 'an unknown view name', view: 'Rebooting', props: {}, title: 'No Action Required', description: [],
      alert: ['success', 'Your computer is currently up to date.', ''], instructions: [],
    },
  ])('$name', async ({ view, props, title, description, alert, instructions, progress, button }) => {
    const { wrapper } = await showView(view, props)
    expect(wrapper.get('header h1').text()).toBe(title)
    expect(texts(wrapper.findAll('.view-description p'))).toEqual(description)
    if (alert) {
      const box = wrapper.get('.alert')
      expect([box.classes(alert[0]), box.get('p').text(), box.find('.alert-deadline').exists() ? box.get('.alert-deadline').text() : ''])
        .toEqual([true, alert[1], alert[2]])
    } else {
      expect(wrapper.find('.alert').exists()).toBe(false)
    }
    const boxes = wrapper.findAll('.instructions').map((box) => texts(box.findAll('p, li')).join(' '))
    expect(boxes).toEqual(instructions)
    expect(wrapper.find('.progress-status').exists() ? wrapper.get('.progress-status').text() : undefined).toBe(progress)
    expect(wrapper.find('button.button').exists() ? wrapper.get('button.button').text() : undefined).toBe(button)
    // Bold notes are the restart notes.
    expect(texts(wrapper.findAll('.restart-note'))).toEqual(description.filter((d) => d === NO_RESTART))
  })

  it.each([
    { name: 'no custom message', customMessage: null, spaced: false },
    { name: 'a custom message', customMessage: 'Reboot tonight', spaced: true },
  ])('RestartRequired with $name gives the package list the larger margin: $spaced', async ({ customMessage, spaced }) => {
    const { wrapper } = await showView('RestartRequired', { restartDeadline: DEADLINE, customMessage, packages: pkgs(3) })
    expect(wrapper.get('.accordion').classes('accordion-spaced')).toBe(spaced)
  })

  it.each(['RestartRequired', 'InstallUpdates'])('a %s notification without a deadline leaves the deadline sentence out', async (title) => {
    const { native, wrapper } = await mountPage()
    await native.fire('notification', { notifications: [notification({ title, deadline_at: null })], should_display_reminder: false })
    await settle()
    expect(wrapper.find('main button.button').exists()).toBe(true)
    expect(wrapper.find('.alert').exists()).toBe(false)
    expect(wrapper.text()).not.toMatch(/must (restart|update) by/)
  })

  it('progress sits closer under the restart instructions', async () => {
    const { wrapper } = await showView('RestartInitiated', {})
    expect(wrapper.get('.progress').classes('progress-tight')).toBe(true)
  })
})

describe('package list', () => {
  it.each<{ name: string; packages: unknown; header?: string; rows: number; shownRows: number; scrolls: boolean }>([
    { name: 'seven packages', packages: pkgs(7), header: 'Software Updates (7)', rows: 7, shownRows: 4, scrolls: true },
    { name: 'four packages', packages: pkgs(4), header: 'Software Updates (4)', rows: 4, shownRows: 4, scrolls: false },
    { name: 'two packages', packages: pkgs(2), header: 'Software Updates (2)', rows: 2, shownRows: 2, scrolls: false },
    { name: 'an empty list', packages: [], rows: 0, shownRows: 0, scrolls: false },
    { name: 'no list', packages: undefined, rows: 0, shownRows: 0, scrolls: false },
  ])('$name', async ({ packages, header, rows, shownRows, scrolls }) => {
    const { native, wrapper } = await showView('InstallUpdates', { installDeadline: DEADLINE, packages })
    const accordion = wrapper.find('.accordion')
    expect(accordion.exists()).toBe(header !== undefined)
    if (!header) return

    const toggle = accordion.get('button.accordion-header')
    expect(toggle.text()).toBe(header)
    expect(accordion.findAll('.package-row')).toHaveLength(rows)
    expect(texts(accordion.get('.package-row').findAll('span'))).toEqual(['Package 0', '0.0'])
    // Collapsed at first, and out of the keyboard's reach.
    expect(toggle.attributes('aria-expanded')).toBe('false')
    expect(accordion.get('.accordion-content').attributes()).toHaveProperty('inert')

    const container = () => (wrapper.element as HTMLElement).clientHeight
    native.calls.length = 0
    await toggle.trigger('click')
    await afterFrames()
    expect(toggle.attributes('aria-expanded')).toBe('true')
    expect(accordion.get('.accordion-content').attributes()).not.toHaveProperty('inert')
    expect(native.callsOf('resize_window')).toEqual([{ width: 340, height: container() + 40 * shownRows }])
    expect(accordion.classes('scrolls')).toBe(scrolls)
    expect(accordion.get('.accordion-content').attributes('style')).toBe(`height: ${40 * shownRows}px;`)

    // The window shrinks once the list has closed (300 ms) and is drawn so.
    native.calls.length = 0
    await toggle.trigger('click')
    await vi.advanceTimersByTimeAsync(299)
    expect(native.callsOf('resize_window')).toEqual([])
    expect(accordion.get('.accordion-content').attributes('style')).toBe('height: 0px;')
    await vi.advanceTimersByTimeAsync(1)
    await settle()
    expect(native.callsOf('resize_window')).toEqual([])
    await afterFrames()
    expect(native.callsOf('resize_window')).toEqual([{ width: 340, height: container() }])
  })

  it('opening again within the closing time cancels the shrink', async () => {
    const { native, wrapper } = await showView('InstallUpdates', { installDeadline: DEADLINE, packages: pkgs(3) })
    const toggle = wrapper.get('button.accordion-header')
    await toggle.trigger('click')
    await settle()
    await toggle.trigger('click')
    await vi.advanceTimersByTimeAsync(100)
    native.calls.length = 0
    await toggle.trigger('click')
    await settle()
    await vi.advanceTimersByTimeAsync(1000)
    await settle()
    expect(native.callsOf('resize_window')).toEqual([{ width: 340, height: (wrapper.element as HTMLElement).clientHeight + 120 }])
  })

  // The engine draws the list at heights in between while it opens or
  // closes, and the panel's height follows; the window must still end at the
  // panel's final height.
  it.each<{ name: string; steps: (string | number)[] }>([
    { name: 'opened again while half closed', steps: ['click', 'drawn 120', 'click', 100, 'drawn 70', 'click', 'drawn 120', 1000] },
    { name: 'closed while the transition lags behind the timer', steps: ['click', 'drawn 120', 'click', 'drawn 3', 300, 'drawn 0'] },
    { name: 'closed, opened and closed again quickly', steps: ['click', 'drawn 40', 'click', 50, 'drawn 30', 'click', 50, 'drawn 55', 'click', 300, 'drawn 0'] },
  ])('the last resize fits the panel when the list is $name', async ({ steps }) => {
    const { native, wrapper } = await showView('InstallUpdates', { installDeadline: DEADLINE, packages: pkgs(3) })
    const panel = wrapper.element as HTMLElement
    const base = panel.clientHeight
    let drawn = 0
    Object.defineProperty(wrapper.get('.accordion-content').element, 'offsetHeight', { configurable: true, get: () => drawn })
    Object.defineProperty(panel, 'clientHeight', { configurable: true, get: () => base + drawn })
    for (const step of steps) {
      if (step === 'click') await wrapper.get('button.accordion-header').trigger('click')
      else if (typeof step === 'number') await vi.advanceTimersByTimeAsync(step)
      else drawn = Number(step.split(' ')[1])
      await settle()
    }
    await afterFrames()
    const heights = native.callsOf('resize_window').map((a) => a?.height)
    expect(heights[heights.length - 1]).toBe(base + drawn)
  })

  it('starts collapsed again when its view is shown again, and keeps its state for new properties', async () => {
    const { wrapper, store } = await showView('InstallUpdates', { installDeadline: DEADLINE, packages: pkgs(2) })
    await wrapper.get('button.accordion-header').trigger('click')
    await settle()
    store.handleChangeComponent('InstallUpdates', { installDeadline: 'later', packages: pkgs(3) })
    await settle()
    expect(wrapper.get('button.accordion-header').attributes('aria-expanded')).toBe('true')
    store.handleChangeComponent('InstallStarted', { packages: pkgs(3) })
    await settle()
    expect(wrapper.get('button.accordion-header').attributes('aria-expanded')).toBe('false')
  })
})

describe('footer', () => {
  it.each<{ name: string; branding?: unknown; text: string }>([
    { name: 'no branding message', text: 'Managed by your IT Administrators' },
    { name: 'an empty branding message', branding: '', text: 'Managed by your IT Administrators' },
    { name: 'a branding message of blanks', branding: '   ', text: '' },
    { name: 'a branding message with blanks around it', branding: '  Acme IT Desk \n', text: 'Acme IT Desk' },
    { name: 'a three-line branding message', branding: 'one\ntwo\nthree', text: 'one\ntwo\nthree' },
  ])('with $name shows "$text"', async ({ branding, text }) => {
    const { native, wrapper } = await mountPage()
    native.calls.length = 0
    if (branding !== undefined) await native.fire('set-branding-message', branding)
    await afterFrames()
    const block = wrapper.get('footer .footer-text')
    expect(block.text()).toBe(text)
    // The two-line clamp is a style of this block.
    expect(block.classes('two-lines-limit')).toBe(true)
    expect(native.callsOf('resize_window')).toHaveLength(branding === undefined ? 0 : 1)
    expect((block.element as HTMLElement).style.display).toBe('')
  })

  it('a missing footer is only logged', async () => {
    const { native, wrapper } = await mountPage()
    wrapper.get('footer .two-lines-limit').element.remove()
    native.calls.length = 0
    await native.fire('set-branding-message', 'Acme')
    await settle()
    expect(native.logLines().filter(([level]) => level === 'error').map(([, m]) => m.split('\n')[0])).toEqual([
      'Error manipulating footer DOM: Error: Footer element not found for recalculation.',
    ])
  })
})
