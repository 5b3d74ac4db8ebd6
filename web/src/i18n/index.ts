import { createI18n } from 'vue-i18n'
import { I18N_FALLBACK_LOCALE, I18N_LOCALE, localeName } from '@/config'
import enUS from './en-US'

export const i18n = createI18n({
  legacy: false,
  locale: localeName(I18N_LOCALE),
  fallbackLocale: localeName(I18N_FALLBACK_LOCALE),
  messages: { 'en-US': enUS },
})
