import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// The page is embedded in the program and runs in Qt WebEngine (Chromium 102):
// build for that engine, one script and one style sheet.
export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  define: {
    __I18N_LOCALE__: JSON.stringify(process.env.I18N_LOCALE ?? 'en-US'),
    __I18N_FALLBACK_LOCALE__: JSON.stringify(process.env.I18N_FALLBACK_LOCALE ?? 'en-US'),
    __PLATFORM__: JSON.stringify('darwin'),
  },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: false,
    cssCodeSplit: false,
  },
  test: {
    environment: 'happy-dom',
  },
})
