import { PLATFORM } from '@/config'

export function usePlatform() {
  return { isWindows: PLATFORM === 'windows' }
}
