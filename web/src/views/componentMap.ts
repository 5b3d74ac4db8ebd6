import type { Component } from 'vue'
import type { ViewName } from '@/types'
import InstallStarted from './InstallStarted.vue'
import InstallUpdates from './InstallUpdates.vue'
import NoUpdates from './NoUpdates.vue'
import RestartInitiated from './RestartInitiated.vue'
import RestartRequired from './RestartRequired.vue'
import SomethingFailed from './SomethingFailed.vue'

export const componentMap: Record<ViewName, Component> = {
  NoUpdates,
  RestartRequired,
  RestartInitiated,
  InstallUpdates,
  InstallStarted,
  SomethingFailed,
}

// A title the page does not know is drawn like "nothing to do".
export function viewComponent(view: string): Component {
  return componentMap[view as ViewName] ?? NoUpdates
}
