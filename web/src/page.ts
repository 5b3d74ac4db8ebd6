import type { App } from 'vue'
import { i18n } from '@/i18n'

// What the page adds to the view application, shared with the tests.
export function installPage(app: App): App {
  app.use(i18n)
  // Errors that escape a hook or a watcher go to the console (and through the
  // console mirror to the native log), in development builds as in production.
  app.config.errorHandler = (error) => console.error(error)
  return app
}
