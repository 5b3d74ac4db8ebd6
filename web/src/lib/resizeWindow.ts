import { invoke } from '@/bridge'
import { TRAY_WIDTH } from '@/config'

// Asks the native side to size the window to the panel's content; the native
// side also places it under the tray icon and re-reports the appearance.
export async function resizeWindowToContent(extra = 0): Promise<void> {
  const container = document.getElementById('tray-container')
  if (!container) {
    console.error('Container element not found')
    return
  }
  const width = TRAY_WIDTH
  const height = container.clientHeight + extra
  try {
    await invoke('resize_window', { width, height })
    console.log(`Window was successfully resized. Width: ${width}, height: ${height}`)
  } catch (error) {
    console.error('Error invoking resize_window:', error)
  }
}
