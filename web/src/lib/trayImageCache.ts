import type { Image } from '@/bridge'
import {
  LOADING_FRAME_COUNT,
  loadAssetImage,
  loadingFramePath,
  pendingLogoPath,
  plainLogoPath,
} from '@/lib/trayImages'

export type StillKind = 'plain' | 'pending'

// Every decoded image is a native resource until it is closed. The tray keeps
// its own copy of what it shows, so an image may be closed once it is set.
export function releaseImages(...images: Image[]): void {
  // A close fails only for an id the native side no longer knows.
  for (const image of images) image.close().catch(() => undefined)
}

// The tray's built-in images, decoded once: the still logos per appearance and
// kind (four at most), and the animation frames of one appearance (twelve).
// Frames of another appearance are closed when they are replaced or arrive
// too late, so the native side holds at most 16 of these images once no
// decoding is under way.
export class TrayImageCache {
  private readonly stills = new Map<string, Promise<Image>>()
  private frames: { dark: boolean; images: Image[] } | null = null
  private readonly frameLoads = new Map<boolean, Promise<void>>()

  // `appearance` tells which frames are still wanted when a load finishes.
  constructor(private readonly appearance: () => boolean) {}

  still(kind: StillKind, dark: boolean): Promise<Image> {
    const key = `${dark ? 'dark' : 'light'}/${kind}`
    let image = this.stills.get(key)
    if (!image) {
      const loading = loadAssetImage(kind === 'pending' ? pendingLogoPath(dark) : plainLogoPath(dark))
      this.stills.set(key, loading)
      // A failed load is tried again at the next view change.
      loading.catch(() => {
        if (this.stills.get(key) === loading) this.stills.delete(key)
      })
      image = loading
    }
    return image
  }

  // The frames of this appearance, when they are loaded.
  framesOf(dark: boolean): readonly Image[] | undefined {
    return this.frames?.dark === dark ? this.frames.images : undefined
  }

  // Loads the frames of an appearance, once however often it is asked; they
  // are kept only if that is still the appearance when they arrive. Fails
  // when any frame fails, with the frames that did load closed.
  loadFrames(dark: boolean): Promise<void> {
    const running = this.frameLoads.get(dark)
    if (running) return running
    const load = this.decodeFrames(dark)
      .then((images) => this.adoptFrames(dark, images))
      .finally(() => this.frameLoads.delete(dark))
    this.frameLoads.set(dark, load)
    return load
  }

  // Closes the frames unless they are of this appearance.
  keepFramesOf(dark: boolean): void {
    if (!this.frames || this.frames.dark === dark) return
    releaseImages(...this.frames.images)
    this.frames = null
  }

  private adoptFrames(dark: boolean, images: Image[]): void {
    if (this.appearance() !== dark || this.frames?.dark === dark) {
      releaseImages(...images)
      return
    }
    if (this.frames) releaseImages(...this.frames.images)
    this.frames = { dark, images }
  }

  private async decodeFrames(dark: boolean): Promise<Image[]> {
    const results = await Promise.allSettled(
      Array.from({ length: LOADING_FRAME_COUNT }, (_, frame) => loadAssetImage(loadingFramePath(dark, frame))),
    )
    const loaded = results.flatMap((r) => (r.status === 'fulfilled' ? [r.value] : []))
    const failure = results.find((r): r is PromiseRejectedResult => r.status === 'rejected')
    if (failure) {
      releaseImages(...loaded)
      throw failure.reason
    }
    return loaded
  }
}
