import { computed } from 'vue'
import { useComponentState } from '@/composables/useComponentState'
import type { PackageInfo } from '@/types'

// Views read the package list from the store, not from an input.
export function useViewPackages() {
  const { componentProps } = useComponentState()
  return computed<PackageInfo[]>(() => {
    const packages = componentProps.value.packages
    return Array.isArray(packages) ? (packages as PackageInfo[]) : []
  })
}
