import { ref, watch } from 'vue'
import { createSharedComposable } from '@vueuse/core'
import { fitWindowToPanel, holdPanel } from '@/lib/panelFit'
import { formatDeadline, hasDeadlinePassed } from '@/lib/formatTimestamp'
import { isInProgressView, type ComponentProps, type Notification, type ViewName } from '@/types'

// The one view-state store of the page: which view is shown and with which
// properties. Batches, buttons and demo keys are the only ways in.
function createComponentState() {
  const currentComponent = ref<ViewName | string>('NoUpdates')
  const componentProps = ref<ComponentProps>({})
  const previousComponent = ref<ViewName | string | undefined>(undefined)

  // Batches and presses wait for native calls; each takes a ticket when it
  // starts, and one that is overtaken by a later one gives up after its wait,
  // so the latest batch or press always decides the view.
  let latestTicket = 0
  const beginChange = (): number => ++latestTicket
  const isLatestChange = (ticket: number): boolean => ticket === latestTicket

  function handleChangeComponent(view: ViewName | string, props: ComponentProps = {}): void {
    currentComponent.value = view
    componentProps.value = props
  }

  function assignComponentData(n: Notification): void {
    const kept = isInProgressView(currentComponent.value) ? componentProps.value.packages : undefined
    componentProps.value = {}

    if (!n.last_reminded_at) {
      currentComponent.value = 'NoUpdates'
      previousComponent.value = 'NoUpdates'
      return
    }
    if (Array.isArray(kept)) componentProps.value = { packages: kept }

    switch (n.status) {
      case 'Failed':
        handleChangeComponent('SomethingFailed', {})
        break
      case 'Awaiting':
      case 'InProgress':
        if (isInProgressView(currentComponent.value)) break
        componentProps.value = {
          hasDeadlinePassed: hasDeadlinePassed(n.deadline_at),
          customMessage: n.custom_message,
          packages: n.packages,
        }
        if (n.title === 'RestartRequired') currentComponent.value = 'RestartInitiated'
        else if (n.title === 'InstallUpdates') currentComponent.value = 'InstallStarted'
        break
      default:
        currentComponent.value = n.title
        componentProps.value = {
          notificationId: n.id,
          customMessage: n.custom_message,
          packages: n.packages,
          ...deadlineProps(n),
        }
    }
    previousComponent.value = currentComponent.value
  }

  // One resize for each change of the view, its properties or both: the
  // panel as drawn is held before the change, and the window is fitted to
  // the new content once it is laid out (taller: the window grows before the
  // new content shows; shorter: it shrinks after).
  const sources = [currentComponent, componentProps, () => componentProps.value.hasDeadlinePassed]
  watch(sources, holdPanel, { flush: 'pre' })
  watch(sources, () => void fitWindowToPanel(), { flush: 'post' })

  return {
    currentComponent,
    componentProps,
    previousComponent,
    handleChangeComponent,
    assignComponentData,
    beginChange,
    isLatestChange,
  }
}

function deadlineProps(n: Notification): ComponentProps {
  const shown = formatDeadline(n.deadline_at)
  if (n.title === 'RestartRequired') return { restartDeadline: shown, deadlineAt: n.deadline_at }
  if (n.title === 'InstallUpdates') return { installDeadline: shown, deadlineAt: n.deadline_at }
  return {}
}

export const useComponentState = createSharedComposable(createComponentState)
