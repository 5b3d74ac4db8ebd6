import { getCurrentScope, ref, watch, type EffectScope } from 'vue'
import { createSharedComposable } from '@vueuse/core'
import { getCurrentWindow, invoke, listen, TrayIcon, type Image, type TrayIconEvent } from '@/bridge'
import { useComponentState } from '@/composables/useComponentState'
import { usePlatform } from '@/composables/usePlatform'
import { resizeWindowToContent } from '@/lib/resizeWindow'
import { releaseImages, TrayImageCache } from '@/lib/trayImageCache'
import { LOADING_FRAME_COUNT, LOADING_FRAME_INTERVAL_MS, loadFileImage } from '@/lib/trayImages'
import { isInProgressView } from '@/types'

export const TrayIconType = { Light: 'Light', Dark: 'Dark' } as const
export type TrayIconType = (typeof TrayIconType)[keyof typeof TrayIconType]

const TRAY_ID = 'tray'
const DEFAULT_TOOLTIP = 'Brevint'
const PENDING_VIEWS: readonly string[] = ['RestartRequired', 'InstallUpdates', 'SomethingFailed']

// Presses are taken one after the other: a second press that comes while the
// first one is still showing the window finds it shown, and hides it.
let pressing: Promise<void> = Promise.resolve()

// Left-button presses only, on the way down; the release and every other
// event are ignored.
export function handleTrayPress(event: TrayIconEvent): Promise<void> {
  if (event.type !== 'Click' || event.button !== 'Left' || event.buttonState !== 'Down') return Promise.resolve()
  pressing = pressing.then(togglePanel)
  return pressing
}

async function togglePanel(): Promise<void> {
  try {
    const window = getCurrentWindow()
    if (await window.isVisible()) {
      if (await window.isMinimized()) await window.unminimize()
      else await window.hide()
    } else {
      await resizeWindowToContent()
      await window.show()
      await window.setFocus()
    }
    console.log('Tray icon changed successfully')
  } catch (error) {
    console.error('Error changing tray icon:', error)
  }
}

export async function getCustomLogoFilePath(iconType: TrayIconType): Promise<string | null | undefined> {
  try {
    const path = await invoke<string | null>('get_tray_icon_path', { iconType })
    console.log('Custom logo file path loaded:', path)
    return path
  } catch (error) {
    console.error('Error getting custom logo file path:', error)
    return undefined
  }
}

// The icon outlives the page: a page loaded again (after its renderer ended)
// finds the one it made before and binds its presses to itself, so there is
// never a second icon and presses never go to a document that is gone.
async function createTrayIcon(): Promise<TrayIcon> {
  const action = (event: TrayIconEvent) => void handleTrayPress(event)
  const existing = await TrayIcon.getById(TRAY_ID)
  if (existing) {
    await existing.setAction(action)
    return existing
  }
  try {
    return await TrayIcon.new({ id: TRAY_ID, action })
  } catch (error) {
    throw new Error(`Failed to create tray icon: ${error instanceof Error ? error.message : String(error)}`)
  }
}

// The tray icon follows the view: a still logo, a pending logo, or a 12-frame
// animation while work is in progress; custom logos replace all of them.
async function setupTrayIcon() {
  const scope = getCurrentScope() as EffectScope
  const { currentComponent } = useComponentState()
  const { isWindows } = usePlatform()

  const isDark = ref(false)
  const hasCustomLogos = ref(false)
  const images = new TrayImageCache(() => isDark.value)
  let frameTimer: ReturnType<typeof setInterval> | undefined
  // Runs of the view watcher can overlap while they wait for native answers;
  // each run gives up once a later one has started, so the latest view decides.
  let viewRun = 0

  await listen<boolean>('is_dark_themed', (event) => {
    isDark.value = event.payload === true
  })
  const tray = await createTrayIcon()

  // Both asked at once (light first): one round trip to the native side instead of two.
  const [light, dark] = await Promise.all([
    getCustomLogoFilePath(TrayIconType.Light),
    getCustomLogoFilePath(TrayIconType.Dark),
  ])
  hasCustomLogos.value = Boolean(light) && Boolean(dark)
  if (hasCustomLogos.value) console.log('Custom logos found - Light:', light, 'Dark:', dark)
  else console.log('Custom logos not found or incomplete')

  async function setTrayImage(image: Image, asTemplate = true): Promise<void> {
    try {
      await tray.setIcon(image)
      if (!isWindows) await tray.setIconAsTemplate(asTemplate)
    } catch (error) {
      console.error('Error setting icon:', error)
    }
  }

  // The appearance may turn while the frames load: then the frames of the
  // new one are loaded. Fails when a frame cannot be loaded.
  async function currentFrames(): Promise<void> {
    while (!images.framesOf(isDark.value)) await images.loadFrames(isDark.value)
  }

  // Frames are taken from the appearance in force when they are shown, never
  // from frames loaded for an earlier one; while the frames of a new
  // appearance load, the icon keeps its image.
  async function showFrame(frame: number, first: boolean): Promise<void> {
    const image = images.framesOf(isDark.value)?.[frame]
    if (!image) return
    try {
      await tray.setIcon(image)
      if (first && !isWindows) await tray.setIconAsTemplate(true)
    } catch (error) {
      console.error(first ? 'Error setting initial loading icon:' : 'Error updating loading icon:', error)
    }
  }

  async function startLoadingAnimation(run: number): Promise<void> {
    await currentFrames()
    if (run !== viewRun) return
    let frame = 0
    frameTimer = setInterval(() => {
      frame = (frame + 1) % LOADING_FRAME_COUNT
      void showFrame(frame, false)
    }, LOADING_FRAME_INTERVAL_MS)
    await showFrame(0, true)
  }

  function stopLoadingAnimation(): void {
    clearInterval(frameTimer)
    frameTimer = undefined
  }

  // Shown once and closed: a custom logo is read from its file at every view
  // change, so it is never kept.
  async function showCustomLogo(run: number): Promise<boolean> {
    const path = await getCustomLogoFilePath(isDark.value ? TrayIconType.Dark : TrayIconType.Light)
    if (!path) return false
    try {
      const image = await loadFileImage(path)
      if (run === viewRun) await setTrayImage(image, false)
      releaseImages(image)
      return true
    } catch (error) {
      console.warn('Custom logo failed, using default:', error)
      return false
    }
  }

  async function showView(view: string, run: number): Promise<void> {
    if (isInProgressView(view)) return startLoadingAnimation(run)
    const image = await images.still(PENDING_VIEWS.includes(view) ? 'pending' : 'plain', isDark.value)
    if (run === viewRun) await setTrayImage(image)
  }

  async function onViewChange(view: string, previous: string | undefined): Promise<void> {
    if (isInProgressView(view) && isInProgressView(previous)) return
    const run = ++viewRun
    stopLoadingAnimation()
    try {
      isDark.value = (await invoke<boolean>('check_is_dark_themed')) === true
    } catch (error) {
      console.error(error)
      return
    }
    if (run !== viewRun) return
    if (hasCustomLogos.value) {
      if (await showCustomLogo(run)) return
      if (run !== viewRun) return
    }
    // Image failures are logged where they happen; the icon keeps its image.
    showView(view, run).catch(() => undefined)
  }

  // Only the frames of the new appearance are kept; a running animation gets
  // them at once, a stopped one at its next start.
  function onAppearanceChange(): void {
    images.keepFramesOf(isDark.value)
    if (frameTimer !== undefined) images.loadFrames(isDark.value).catch(() => undefined)
  }

  async function setTrayTooltipText(text: string): Promise<void> {
    try {
      await tray.setTooltip(text || DEFAULT_TOOLTIP)
    } catch (error) {
      console.error('Error setting tray tooltip:', error)
    }
  }

  scope.run(() => {
    watch(isDark, onAppearanceChange)
    watch(currentComponent, (view, previous) => void onViewChange(view, previous), { immediate: true })
  })

  return { hasCustomLogos, getCustomLogoFilePath, iconType: TrayIconType, setTrayTooltipText }
}

export const useTrayIcon = createSharedComposable(setupTrayIcon)
