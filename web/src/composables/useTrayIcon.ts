import { getCurrentScope, ref, watch, type EffectScope } from 'vue'
import { createSharedComposable } from '@vueuse/core'
import { getCurrentWindow, invoke, listen, TrayIcon, type Image, type TrayIconEvent } from '@/bridge'
import { useComponentState } from '@/composables/useComponentState'
import { usePlatform } from '@/composables/usePlatform'
import { resizeWindowToContent } from '@/lib/resizeWindow'
import {
  LOADING_FRAME_COUNT,
  LOADING_FRAME_INTERVAL_MS,
  loadAssetImage,
  loadFileImage,
  loadingFramePath,
  pendingLogoPath,
  plainLogoPath,
} from '@/lib/trayImages'
import { isInProgressView } from '@/types'

export const TrayIconType = { Light: 'Light', Dark: 'Dark' } as const
export type TrayIconType = (typeof TrayIconType)[keyof typeof TrayIconType]

const TRAY_ID = 'tray'
const DEFAULT_TOOLTIP = 'Brevint'
const PENDING_VIEWS: readonly string[] = ['RestartRequired', 'InstallUpdates', 'SomethingFailed']

// Left-button presses only, on the way down; the release and every other
// event are ignored.
export async function handleTrayPress(event: TrayIconEvent): Promise<void> {
  if (event.type !== 'Click' || event.button !== 'Left' || event.buttonState !== 'Down') return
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

async function createTrayIcon(): Promise<TrayIcon> {
  const existing = await TrayIcon.getById(TRAY_ID)
  if (existing) return existing
  try {
    return await TrayIcon.new({ id: TRAY_ID, action: (event) => void handleTrayPress(event) })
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
  let loadingFrames: Image[] = []
  let frameTimer: ReturnType<typeof setInterval> | undefined
  // Runs of the view watcher can overlap while they wait for native answers;
  // each run gives up once a later one has started, so the latest view decides.
  let viewRun = 0
  let appearanceRun = 0

  await listen<boolean>('is_dark_themed', (event) => {
    isDark.value = event.payload === true
  })
  const tray = await createTrayIcon()

  const light = await getCustomLogoFilePath(TrayIconType.Light)
  const dark = await getCustomLogoFilePath(TrayIconType.Dark)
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

  function loadFrames(dark: boolean): Promise<Image[]> {
    return Promise.all(
      Array.from({ length: LOADING_FRAME_COUNT }, (_, frame) => loadAssetImage(loadingFramePath(dark, frame))),
    )
  }

  async function startLoadingAnimation(run: number): Promise<void> {
    // The appearance may turn while the frames load: load again for the new one.
    while (loadingFrames.length !== LOADING_FRAME_COUNT) {
      const dark = isDark.value
      const frames = await loadFrames(dark)
      if (run !== viewRun) return
      if (dark === isDark.value) loadingFrames = frames
    }
    // The timer runs from here on, before frame 0 is acknowledged, so that an
    // appearance change while frame 0 is being set finds it and reloads the
    // frames; a later view change stops it.
    let frame = 0
    frameTimer = setInterval(async () => {
      frame = (frame + 1) % LOADING_FRAME_COUNT
      const image = loadingFrames[frame]
      if (!image) return // frames are being reloaded for a new appearance
      try {
        await tray.setIcon(image)
      } catch (error) {
        console.error('Error updating loading icon:', error)
      }
    }, LOADING_FRAME_INTERVAL_MS)
    try {
      await tray.setIcon(loadingFrames[0]!)
      if (!isWindows) await tray.setIconAsTemplate(true)
    } catch (error) {
      console.error('Error setting initial loading icon:', error)
    }
  }

  function stopLoadingAnimation(): void {
    clearInterval(frameTimer)
    frameTimer = undefined
  }

  async function showCustomLogo(): Promise<boolean> {
    const path = await getCustomLogoFilePath(isDark.value ? TrayIconType.Dark : TrayIconType.Light)
    if (!path) return false
    try {
      const image = await loadFileImage(path)
      await setTrayImage(image, false)
      return true
    } catch (error) {
      console.warn('Custom logo failed, using default:', error)
      return false
    }
  }

  async function showView(view: string, run: number): Promise<void> {
    if (isInProgressView(view)) return startLoadingAnimation(run)
    const image = await loadAssetImage(PENDING_VIEWS.includes(view) ? pendingLogoPath(isDark.value) : plainLogoPath(isDark.value))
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
      if (await showCustomLogo()) return
      if (run !== viewRun) return
    }
    // Image failures are logged where they happen; the icon keeps its image.
    showView(view, run).catch(() => undefined)
  }

  async function onAppearanceChange(): Promise<void> {
    loadingFrames = []
    if (frameTimer === undefined) return
    const run = ++appearanceRun
    try {
      const frames = await loadFrames(isDark.value)
      if (run === appearanceRun && loadingFrames.length === 0) loadingFrames = frames
    } catch {
      // logged by loadAssetImage; the next start loads them again
    }
  }

  async function setTrayTooltipText(text: string): Promise<void> {
    try {
      await tray.setTooltip(text || DEFAULT_TOOLTIP)
    } catch (error) {
      console.error('Error setting tray tooltip:', error)
    }
  }

  scope.run(() => {
    watch(isDark, () => void onAppearanceChange())
    watch(currentComponent, (view, previous) => void onViewChange(view, previous), { immediate: true })
  })

  return { hasCustomLogos, getCustomLogoFilePath, iconType: TrayIconType, setTrayTooltipText }
}

export const useTrayIcon = createSharedComposable(setupTrayIcon)
