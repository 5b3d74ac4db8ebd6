import { nextTick } from 'vue'
import { listen } from '@/bridge'
import { useFooter } from '@/composables/useFooter'
import { usePlatform } from '@/composables/usePlatform'
import { forceFooterWidthRecalculation } from '@/lib/footerLayout'
import { handleNotificationBatch } from '@/lib/notificationBatch'
import { fitWindowToPanel, holdPanel } from '@/lib/panelFit'
import type { EmitNotifications } from '@/types'

export async function listenNotifications(): Promise<void> {
  try {
    await listen<EmitNotifications>('notification', async (event) => {
      try {
        const { notifications, should_display_reminder } = event.payload
        await handleNotificationBatch(notifications, should_display_reminder)
      } catch (error) {
        console.error('Error processing notification event', error)
      }
    })
  } catch (error) {
    console.error('Error setting up notification listener', error)
  }
}

export async function listenBrandingMessage(): Promise<void> {
  const { brandingText } = useFooter()
  const { isWindows } = usePlatform()
  try {
    await listen<string>('set-branding-message', async (event) => {
      if (isWindows) {
        brandingText.value = event.payload
        return
      }
      // The footer may take another line: held as drawn until the window fits.
      holdPanel()
      brandingText.value = event.payload
      await nextTick()
      forceFooterWidthRecalculation()
      void fitWindowToPanel()
    })
  } catch (error) {
    console.error('Error setting up set-branding-message listener', error)
  }
}
