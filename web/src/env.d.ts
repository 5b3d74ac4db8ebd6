/// <reference types="vite/client" />
declare const __I18N_LOCALE__: string | boolean
declare const __I18N_FALLBACK_LOCALE__: string | boolean
declare const __PLATFORM__: string

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
