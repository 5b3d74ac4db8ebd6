import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// Dates in the tests are written for UTC.
process.env.TZ = 'UTC'

// A build value "true" or "false" becomes a boolean.
function buildSetting(value: string | undefined, fallback: string): string | boolean {
  if (value === 'true') return true
  if (value === 'false') return false
  return value ?? fallback
}

// The page is embedded in the program and runs in Qt WebEngine (Chromium 102):
// build for that engine, one script and one style sheet.
export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  define: {
    __I18N_LOCALE__: JSON.stringify(buildSetting(process.env.I18N_LOCALE, 'en-US')),
    __I18N_FALLBACK_LOCALE__: JSON.stringify(buildSetting(process.env.I18N_FALLBACK_LOCALE, 'en-US')),
    __PLATFORM__: JSON.stringify('darwin'),
    __VUE_I18N_FULL_INSTALL__: 'true',
    __VUE_I18N_LEGACY_API__: 'false',
    __INTLIFY_PROD_DEVTOOLS__: 'false',
  },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: false,
    cssCodeSplit: false,
    rolldownOptions: {
      // The program embeds exactly index.html, index-<hash>.js and index-<hash>.css.
      output: {
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    reporters: ['default', './tests/countReporter.ts'],
    // A bound that fails a hang, wide enough for a first test that pays for
    // loading the page's modules on a busy machine.
    testTimeout: 20_000,
    projects: [
      {
        extends: true,
        test: {
          name: 'page',
          environment: 'happy-dom',
          env: { TZ: 'UTC' },
          include: ['tests/**/*.test.ts'],
          setupFiles: ['tests/setup.ts'],
          restoreMocks: true,
        },
      },
      {
        // The bridge is tested over a fake transport, without the page's set-up.
        extends: true,
        test: {
          name: 'bridge',
          environment: 'happy-dom',
          include: ['src/bridge/**/*.test.ts'],
        },
      },
    ],
  },
})
