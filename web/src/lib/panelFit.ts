import { resizeWindowToContent } from '@/lib/resizeWindow'

// The window follows the panel's height without ever showing the panel cut
// short, squeezed beside a scroll bar, or next to a part of the window that
// nothing has drawn into yet. The engine draws at the window's size, and the
// window changes size only after the native side was asked, so the order is:
// - taller: a still copy of the panel as it was stands in front while the
//   panel changes behind it; the window grows; once the page has the new
//   height, the copy goes and the new panel shows, in one frame;
// - shorter (or the same): the new panel is drawn first, in the taller
//   window; the window shrinks after.
// The page scrolls only when the screen holds less than the panel.

// Bounds for the waits, should the engine not report: a hidden window gets no
// frames and may keep its old viewport until it is shown.
export const VIEWPORT_WAIT_MS = 2000
export const PAINT_WAIT_MS = 500

let still: HTMLElement | null = null
let held: HTMLElement | null = null
let running: Promise<void> | null = null
let again = false
// Height to add to the panel's: a number, or what to add as measured at the
// moment (for content that moves while the window is fitted).
export type Extra = number | (() => number)
let latestExtra: Extra = 0

// Puts a still copy of the panel, as it is drawn now, in front of it, and
// hides the panel itself, until the window fits what the panel will become.
// Call before the panel's content changes; a panel already held stays so.
export function holdPanel(): void {
  if (still) return
  const panel = document.getElementById('tray-container')
  if (!panel) return
  const rect = panel.getBoundingClientRect()
  const copy = panel.cloneNode(true) as HTMLElement
  copy.removeAttribute('id')
  for (const element of copy.querySelectorAll('[id]')) element.removeAttribute('id')
  copy.classList.add('panel-still')
  copy.setAttribute('aria-hidden', 'true')
  copy.inert = true
  copy.style.top = `${rect.top}px`
  copy.style.left = `${rect.left}px`
  document.body.appendChild(copy)
  keepMotion(panel, copy)
  panel.classList.add('panel-held')
  still = copy
  held = panel
}

// Sizes the window to the panel (plus `extra` pixels of height) in the order
// above. Changes that come while a fit runs are taken up by it: it resolves
// once the window fits the latest content.
export function fitWindowToPanel(extra: Extra = 0): Promise<void> {
  latestExtra = extra
  if (running) {
    again = true
    return running
  }
  running = (async () => {
    try {
      do {
        again = false
        await fitOnce(latestExtra)
      } while (again)
    } finally {
      release()
      running = null
    }
  })()
  return running
}

// For content about to be shown that needs `extra` more pixels of height:
// resolves once the window has room for it (at once when it already has);
// the window is fitted either way.
export async function makeRoomFor(extra: Extra): Promise<void> {
  const panel = document.getElementById('tray-container')
  const grows = !!panel && panel.clientHeight + measure(extra) > window.innerHeight
  const fitted = fitWindowToPanel(extra)
  if (grows) await fitted
}

const measure = (extra: Extra): number => (typeof extra === 'function' ? extra() : extra)

async function fitOnce(extra: Extra): Promise<void> {
  const panel = document.getElementById('tray-container')
  if (!panel) {
    release()
    await resizeWindowToContent(measure(extra))
    return
  }
  const height = panel.clientHeight + measure(extra)
  if (height > window.innerHeight) {
    await resizeWindowToContent(measure(extra))
    await viewportReaches(Math.min(height, window.screen.availHeight || height))
    // A newer change is measured before anything is shown.
    if (again) return
    release()
  } else {
    release()
    await painted()
    if (again) return
    await resizeWindowToContent(measure(extra))
  }
  updateScrolling()
}

function release(): void {
  still?.remove()
  held?.classList.remove('panel-held')
  still = null
  held = null
}

// Resolves once the page's viewport is at least `height` tall, or after the
// bound (a window the screen cuts shorter, or one that is hidden).
function viewportReaches(height: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer)
      window.removeEventListener('resize', check)
      resolve()
    }
    const check = () => {
      if (window.innerHeight >= height) done()
    }
    const timer = setTimeout(done, VIEWPORT_WAIT_MS)
    window.addEventListener('resize', check)
    check()
  })
}

// Resolves once what the page changed has been drawn: the second frame after
// the change has begun, so the first has gone to the screen. A hidden page
// draws no frames; the bound ends the wait there.
function painted(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, PAINT_WAIT_MS)
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer)
        resolve()
      }),
    )
  })
}

// The page scrolls (with the thin bar of the panel's palette) only while the
// window is shorter than the panel; otherwise it stays at its top.
export function updateScrolling(): void {
  const panel = document.getElementById('tray-container')
  const root = document.documentElement
  const bounded = !!panel && panel.clientHeight > window.innerHeight
  root.classList.toggle('bounded', bounded)
  if (!bounded && document.scrollingElement) document.scrollingElement.scrollTop = 0
}

// The copy starts its animations and scroll positions afresh; it takes the
// panel's, so the progress bar does not jump and an open list stays scrolled.
function keepMotion(from: HTMLElement, to: HTMLElement): void {
  const source = [from, ...from.querySelectorAll<HTMLElement>('*')]
  const target = [to, ...to.querySelectorAll<HTMLElement>('*')]
  source.forEach((element, i) => {
    const copy = target[i]
    if (!copy) return
    if (element.scrollTop) copy.scrollTop = element.scrollTop
    const restarted = cssAnimations(copy)
    for (const animation of cssAnimations(element)) {
      const twin = restarted.find((a) => a.animationName === animation.animationName)
      if (twin && animation.currentTime !== null) twin.currentTime = animation.currentTime
    }
  })
}

function cssAnimations(element: HTMLElement): CSSAnimation[] {
  const all = typeof element.getAnimations === 'function' ? element.getAnimations() : []
  return all.filter((a): a is CSSAnimation => 'animationName' in a)
}

// Outside a fit the window may still change size (another screen, a bound
// that moved); the scrolling follows. Returns the way to stop following.
export function followWindowSize(): () => void {
  const onResize = () => {
    if (!running) updateScrolling()
  }
  window.addEventListener('resize', onResize)
  return () => window.removeEventListener('resize', onResize)
}
