import { describe, expect, test } from 'vitest';
import type { Conversation } from '../../lib/chatTypes';
import { groupByDay } from './dayGroups';

// Local calendar times, whatever the time zone of the run.
const at = (month: number, day: number, hour: number, minute: number) =>
  new Date(2026, month - 1, day, hour, minute).getTime();

const conversation = (id: string, createdMs: number, updatedMs = createdMs): Conversation => ({
  id,
  title: id,
  createdAt: new Date(createdMs).toISOString(),
  updatedAt: new Date(updatedMs).toISOString(),
});

describe('groupByDay', () => {
  test.each([
    { name: 'just before midnight yesterday, seen just after midnight', created: at(3, 9, 23, 59), now: at(3, 10, 0, 1), group: 'yesterday' },
    { name: 'just after midnight today', created: at(3, 10, 0, 1), now: at(3, 10, 0, 30), group: 'today' },
    { name: 'the last minute of today', created: at(3, 10, 23, 59), now: at(3, 10, 23, 59), group: 'today' },
    { name: 'the first minute of the day before yesterday ends as older', created: at(3, 8, 23, 59), now: at(3, 10, 0, 1), group: 'older' },
    { name: 'yesterday across a month end', created: at(2, 28, 12, 0), now: at(3, 1, 9, 0), group: 'yesterday' },
    { name: 'the same day a year ago', created: at(3, 10, 12, 0) - 365 * 86_400_000, now: at(3, 10, 12, 0), group: 'older' },
  ])('$name: $group', ({ created, now, group }) => {
    const groups = groupByDay([conversation('c', created)], now);
    expect(Object.entries(groups).filter(([, list]) => list.length > 0).map(([name]) => name)).toEqual([group]);
  });

  test('the creation day decides, not the update; each group keeps the list order', () => {
    const now = at(3, 10, 0, 5);
    const list = [
      conversation('updated-today', at(3, 9, 23, 58), at(3, 10, 0, 4)),
      conversation('new', at(3, 10, 0, 2)),
      conversation('old', at(1, 1, 8, 0), at(3, 10, 0, 3)),
      conversation('late-yesterday', at(3, 9, 23, 59)),
      { ...conversation('unreadable', 0), createdAt: 'not a time' },
      conversation('first', at(3, 10, 0, 0)),
    ];
    const groups = groupByDay(list, now);
    expect({
      today: groups.today.map((c) => c.id),
      yesterday: groups.yesterday.map((c) => c.id),
      older: groups.older.map((c) => c.id),
    }).toEqual({
      today: ['new', 'first'],
      yesterday: ['updated-today', 'late-yesterday'],
      older: ['old', 'unreadable'],
    });
  });
});
