// The recall log: the signed-in user's latest 1000 answers for which the engine recalled earlier
// context, with their conversation, the start of the answer and the matched keywords.
import { useT } from '../i18n/useT';
import { recallLogCsv } from '../lib/reports/logCsv';
import { loadRecallLog, MISSING } from '../lib/persistence/logs';
import { muted } from '../ui/controlClasses';
import { Name } from '../ui/names';
import { cell, LogPage, shownCount, shownTime, tableHeadCell, tableRow, useLogRows } from './logParts';

export function RecallLogView() {
  const { t, language } = useT();
  const { rows, status } = useLogRows(loadRecallLog, {
    fileLead: 'recall-detaljer-',
    action: 'export.csv.recall',
    build: recallLogCsv,
  });
  return (
    <LogPage
      testId="recall-log"
      title={t('logs.recall.viewTitle')}
      intro={t('logs.recall.intro')}
      exportLabel={t('logs.recall.exportCsv')}
      emptyText={t('logs.recall.empty')}
      {...status}
      columns={['18%', '44%', '12%', '26%']}
    >
      <thead>
        <tr>
          <th className={`${tableHeadCell} text-left`}>{t('logs.recall.timestamp')}</th>
          <th className={`${tableHeadCell} text-left`}>{t('logs.recall.conversation')}</th>
          <th className={`${tableHeadCell} text-right`}>{t('logs.recall.recallCount')}</th>
          <th className={`${tableHeadCell} text-left`}>{t('logs.recall.keywords')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((row) => (
          <tr key={row.id} className={tableRow}>
            <td className={`${cell} whitespace-nowrap tabular-nums`}>{shownTime(row.ts, language)}</td>
            <td className={`${cell} min-w-0`}>
              <div className="break-words font-medium">
                <Name text={row.conversationTitle} />
              </div>
              <div className={`mt-0.5 break-words text-xs ${muted}`}>
                {row.snippet !== '' ? <bdi>{row.snippet}</bdi> : MISSING}
              </div>
            </td>
            <td className={`${cell} text-right tabular-nums text-tarvo-accent`}>{shownCount(row.recallCount, language)}</td>
            <td className={cell}>
              {row.keywords.length === 0 ? (
                MISSING
              ) : (
                <span className="flex flex-wrap gap-1" data-testid="recall-keywords">
                  {row.keywords.map((keyword, i) => (
                    <bdi
                      key={`${i}:${keyword}`}
                      className="rounded-md bg-tarvo-accent/10 px-1.5 py-0.5 text-[11px] text-tarvo-accent"
                    >
                      {keyword}
                    </bdi>
                  ))}
                </span>
              )}
            </td>
          </tr>
        ))}
      </tbody>
    </LogPage>
  );
}
