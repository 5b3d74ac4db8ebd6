// Settings fixed when the page is built.

export const I18N_LOCALE: string | boolean = __I18N_LOCALE__
export const I18N_FALLBACK_LOCALE: string | boolean = __I18N_FALLBACK_LOCALE__
export const PLATFORM: string = __PLATFORM__

// The width in CSS pixels that the page always asks the window to have.
export const TRAY_WIDTH = 340

export function localeName(value: string | boolean): string {
  return typeof value === 'string' ? value : 'en-US'
}
