import { I18N_LOCALE, localeName } from '@/config'

const FORMAT: Intl.DateTimeFormatOptions = {
  month: 'short',
  day: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hour12: true,
}

// Display text of a time given in whole Unix seconds, in the system's time zone.
// The text is for reading only: it is never parsed back (the engine puts a
// narrow no-break space before AM/PM, which date parsing rejects).
export function formatTimestamp(seconds: number | null | undefined): string {
  return new Date((seconds ?? 0) * 1000).toLocaleString(localeName(I18N_LOCALE), FORMAT)
}

function hasDeadline(deadlineAt: unknown): deadlineAt is number {
  return typeof deadlineAt === 'number' && Number.isFinite(deadlineAt) && deadlineAt > 0
}

// The deadline line of a view; empty when the notification has no deadline,
// so the alert leaves the line out instead of showing the Unix epoch.
export function formatDeadline(deadlineAt: unknown): string {
  return hasDeadline(deadlineAt) ? formatTimestamp(deadlineAt) : ''
}

// Decided from the deadline itself, never from its display text.
export function hasDeadlinePassed(deadlineAt: unknown): boolean {
  return hasDeadline(deadlineAt) && deadlineAt * 1000 < Date.now()
}

export function nowInSeconds(): number {
  return Math.floor(Date.now() / 1000)
}
