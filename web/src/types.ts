// Records as the native side sends them (keys with underscores, absent values
// as null) and the page's own view names.

export interface PackageInfo {
  name: string
  version: string
}

export type NotificationStatus = 'Unspecified' | 'Pending' | 'InProgress' | 'Failed' | 'Awaiting'

export const VIEW_NAMES = [
  'NoUpdates',
  'RestartRequired',
  'RestartInitiated',
  'InstallUpdates',
  'InstallStarted',
  'SomethingFailed',
] as const

export type ViewName = (typeof VIEW_NAMES)[number]

export interface Notification {
  id: string
  title: ViewName | string
  status: NotificationStatus | string | null
  created_at: number | null
  deadline_at: number | null
  last_reminded_at?: number | null
  custom_message?: string | null
  honor_focus_mode?: boolean | null
  packages: PackageInfo[]
}

export interface EmitNotifications {
  notifications: Notification[]
  should_display_reminder: boolean
}

export type ComponentProps = Record<string, unknown>

export const IN_PROGRESS_VIEWS: readonly string[] = ['RestartInitiated', 'InstallStarted']

export function isInProgressView(view: string | undefined): boolean {
  return view !== undefined && IN_PROGRESS_VIEWS.includes(view)
}
