import { computed, ref } from 'vue'
import { createSharedComposable } from '@vueuse/core'
import { i18n } from '@/i18n'

function createFooter() {
  // Set by the agent's branding command; kept for the rest of the page's life.
  const brandingText = ref<string | undefined>(undefined)
  const footerText = computed(() => {
    const branding = brandingText.value
    const text = typeof branding === 'string' && branding !== '' ? branding : i18n.global.t('components.footer')
    return text.trim()
  })
  return { brandingText, footerText }
}

export const useFooter = createSharedComposable(createFooter)
