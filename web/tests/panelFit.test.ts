import { describe, expect, it, vi } from 'vitest'
import type { ComponentProps } from '../src/types'
import { afterFrames, mountPage, settle, type Native } from './harness'

vi.mock('@/bridge', () => import('./fakeBridge'))

const DEADLINE = 'Dec 05, 2025, 03:07 PM'
const pkgs = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `Package ${i}`, version: `${i}.0` }))
const TALL: [string, ComponentProps] = ['RestartRequired', { restartDeadline: DEADLINE, notificationId: 'n', packages: pkgs(3) }]
const TALLER: [string, ComponentProps] = ['RestartRequired', { restartDeadline: DEADLINE, notificationId: 'n', packages: pkgs(9) }]
const SHORT: [string, ComponentProps] = ['NoUpdates', {}]

const resizes = (native: Native) => native.callsOf('resize_window').map((a) => a?.height)
const still = () => document.querySelector<HTMLElement>('.panel-still')
const heading = (element: Element | null) => element?.querySelector('h1')?.textContent?.trim()

// A page showing `view`, its window fitted to it.
async function pageShowing([view, props]: [string, ComponentProps]) {
  const page = await mountPage()
  page.store.handleChangeComponent(view, props)
  await afterFrames()
  const panel = page.wrapper.element as HTMLElement
  expect(window.innerHeight).toBe(panel.clientHeight)
  page.native.calls.length = 0
  const show = ([next, nextProps]: [string, ComponentProps]) => page.store.handleChangeComponent(next, nextProps)
  return { ...page, panel, show }
}

describe('the window follows the panel without a frame of it cut short', () => {
  it('a taller panel shows only once the window has grown; the old one stands in front until then', async () => {
    const { native, panel, show } = await pageShowing(SHORT)
    native.holdViewport = true
    show(TALL)
    await settle()
    expect(resizes(native)).toEqual([panel.clientHeight])
    expect(heading(still())).toBe('No Action Required')
    expect(panel.classList.contains('panel-held')).toBe(true)
    // Frames go by; the window has not grown yet.
    await vi.advanceTimersByTimeAsync(200)
    expect(heading(still())).toBe('No Action Required')

    native.releaseViewport()
    await settle()
    expect(still()).toBeNull()
    expect(panel.classList.contains('panel-held')).toBe(false)
    expect(heading(panel)).toBe('Restart Required')
    expect(resizes(native)).toEqual([panel.clientHeight])
  })

  it('a shorter panel is drawn first; the window shrinks once it is', async () => {
    const { native, panel, show } = await pageShowing(TALL)
    show(SHORT)
    await settle()
    expect(still()).toBeNull()
    expect(heading(panel)).toBe('No Action Required')
    expect(resizes(native)).toEqual([])
    await vi.advanceTimersByTimeAsync(16)
    expect(resizes(native)).toEqual([])
    await afterFrames()
    expect(resizes(native)).toEqual([panel.clientHeight])
  })

  it('a change while the window grows is measured before anything new shows', async () => {
    const { native, panel, show } = await pageShowing(SHORT)
    native.holdViewport = true
    show(TALL)
    await settle()
    const tall = panel.clientHeight
    show(TALLER)
    await settle()
    native.releaseViewport()
    native.holdViewport = true
    await settle()
    // The window has the first height, too short for the newest panel, which
    // it is asked for next; the old panel still stands in front.
    expect(window.innerHeight).toBe(tall)
    expect(resizes(native)).toEqual([tall, panel.clientHeight])
    expect(heading(still())).toBe('No Action Required')
    native.releaseViewport()
    await settle()
    expect(still()).toBeNull()
    expect(window.innerHeight).toBe(panel.clientHeight)
  })

  it('the copy in front is inert and takes no element ids', async () => {
    const { native, show } = await pageShowing(SHORT)
    native.holdViewport = true
    show(TALL)
    await settle()
    const copy = still()!
    expect(copy.getAttribute('aria-hidden')).toBe('true')
    expect(copy.inert).toBe(true)
    expect(copy.querySelectorAll('[id]')).toHaveLength(0)
    expect(document.querySelectorAll('#tray-container')).toHaveLength(1)
  })

  it('a window that never reports its new size shows the new panel after a bound', async () => {
    const { VIEWPORT_WAIT_MS } = await import('../src/lib/panelFit')
    const { native, panel, show } = await pageShowing(SHORT)
    native.holdViewport = true
    show(TALL)
    await settle()
    await vi.advanceTimersByTimeAsync(VIEWPORT_WAIT_MS - 1)
    expect(still()).not.toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    await settle()
    expect(still()).toBeNull()
    expect(heading(panel)).toBe('Restart Required')
  })

  it('only a panel taller than the screen scrolls', async () => {
    const { native, panel, show } = await pageShowing(SHORT)
    const root = document.documentElement
    expect(root.classList.contains('bounded')).toBe(false)
    native.screenHeight = panel.clientHeight + 8
    Object.defineProperty(window.screen, 'availHeight', { configurable: true, get: () => native.screenHeight })
    show(TALL)
    await afterFrames()
    expect(window.innerHeight).toBe(native.screenHeight)
    expect(root.classList.contains('bounded')).toBe(true)
    expect(still()).toBeNull()

    document.scrollingElement!.scrollTop = 40
    show(SHORT)
    await afterFrames()
    expect(root.classList.contains('bounded')).toBe(false)
    expect(document.scrollingElement!.scrollTop).toBe(0)
  })

  it('the package list opens once the window has room for it', async () => {
    const { native, panel, wrapper } = await pageShowing(TALL)
    native.holdViewport = true
    const header = wrapper.get('button.accordion-header')
    await header.trigger('click')
    await settle()
    expect(header.attributes('aria-expanded')).toBe('true')
    expect(wrapper.get('.accordion-content').attributes()).toHaveProperty('inert')
    expect(wrapper.get('.accordion-content').attributes('style')).toBe('height: 0px;')
    expect(resizes(native)).toEqual([panel.clientHeight + 120])

    native.releaseViewport()
    await settle()
    expect(wrapper.get('.accordion-content').attributes()).not.toHaveProperty('inert')
    expect(wrapper.get('.accordion-content').attributes('style')).toBe('height: 120px;')
  })

  it('a list closed while it waits for room does not open', async () => {
    const { native, wrapper } = await pageShowing(TALL)
    native.holdViewport = true
    const header = wrapper.get('button.accordion-header')
    await header.trigger('click')
    await settle()
    await header.trigger('click')
    native.releaseViewport()
    await afterFrames()
    await afterFrames()
    expect(header.attributes('aria-expanded')).toBe('false')
    expect(wrapper.get('.accordion-content').attributes('style')).toBe('height: 0px;')
    expect(window.innerHeight).toBe((wrapper.element as HTMLElement).clientHeight)
  })
})
