import { Image, readFile } from '@/bridge'

export const LOADING_FRAME_COUNT = 12
export const LOADING_FRAME_INTERVAL_MS = 200

export function logoFolder(isDark: boolean): string {
  return `/assets/brevint-logo/${isDark ? 'dark-mode' : 'light-mode'}/`
}

export const plainLogoPath = (isDark: boolean) => `${logoFolder(isDark)}bv-logo.png`
export const pendingLogoPath = (isDark: boolean) => `${logoFolder(isDark)}bv-logo-pending.png`
export const loadingFramePath = (isDark: boolean, frame: number) =>
  `${logoFolder(isDark)}loading/bv-logo-loading-${frame}.png`

// The engine's fetch() cannot load the page's own custom scheme, while
// XMLHttpRequest can; so embedded images are read with a plain request.
function requestBytes(path: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest()
    request.open('GET', path)
    request.responseType = 'arraybuffer'
    request.onload = () => {
      const ok = (request.status >= 200 && request.status < 300) || request.status === 0
      const body = request.response as ArrayBuffer | null
      if (ok && body && body.byteLength > 0) resolve(body)
      else reject(new Error(`request for ${path} answered ${request.status}`))
    }
    request.onerror = () => reject(new Error(`request for ${path} failed`))
    request.send()
  })
}

export async function loadAssetImage(path: string): Promise<Image> {
  try {
    return await Image.fromBytes(new Uint8Array(await requestBytes(path)))
  } catch (error) {
    console.error('Error fetching image:', error)
    throw new Error('Failed to fetch image')
  }
}

export async function loadFileImage(path: string): Promise<Image> {
  console.log('filePath', path)
  try {
    return await Image.fromBytes(await readFile(path))
  } catch (error) {
    console.error('Error reading image file:', error)
    throw new Error('Failed to read image file')
  }
}
