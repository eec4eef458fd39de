// The sidebar's day groups: conversations by the local calendar day they were created on.
import type { Conversation } from '../../lib/chatTypes';

export type DayGroup = 'today' | 'yesterday' | 'older';

export const DAY_GROUPS: readonly DayGroup[] = ['today', 'yesterday', 'older'];

function localDay(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
}

// Yesterday is the calendar day of the moment 24 hours before now. Each group keeps the order of
// `conversations`; a creation time that cannot be read counts as older.
export function groupByDay(
  conversations: readonly Conversation[],
  nowMs: number,
): Record<DayGroup, Conversation[]> {
  const today = localDay(new Date(nowMs));
  const yesterday = localDay(new Date(nowMs - 86_400_000));
  const groups: Record<DayGroup, Conversation[]> = { today: [], yesterday: [], older: [] };
  for (const conversation of conversations) {
    const day = localDay(new Date(conversation.createdAt));
    groups[day === today ? 'today' : day === yesterday ? 'yesterday' : 'older'].push(conversation);
  }
  return groups;
}
