// The request log: the signed-in user's latest 500 answers with their model, tokens, recall and
// cost, exported as CSV.
import { useT } from '../i18n/useT';
import { requestLogCsv } from '../lib/reports/logCsv';
import { loadRequestLog, MISSING } from '../lib/persistence/logs';
import { useCurrency } from '../stores/useCurrency';
import { muted } from '../ui/controlClasses';
import { Name } from '../ui/names';
import { cell, LogPage, shownCount, shownTime, tableHeadCell, tableRow, useLogRows } from './logParts';

export function RequestLogView() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const { rows, status } = useLogRows(loadRequestLog, {
    fileLead: 'forespørsels-logg-',
    action: 'export.csv.requests',
    build: requestLogCsv,
  });
  return (
    <LogPage
      testId="request-log"
      title={t('logs.requests.viewTitle')}
      intro={t('logs.requests.description')}
      exportLabel={t('logs.requests.exportCsv')}
      emptyText={t('logs.requests.empty')}
      {...status}
      columns={['20%', '28%', '22%', '12%', '18%']}
    >
      <thead>
        <tr>
          <th className={`${tableHeadCell} text-left`}>{t('logs.requests.timestamp')}</th>
          <th className={`${tableHeadCell} text-left`}>{t('logs.requests.model')}</th>
          <th className={`${tableHeadCell} text-right`}>{t('logs.requests.tokens')}</th>
          <th className={`${tableHeadCell} text-right`}>{t('logs.requests.recall')}</th>
          <th className={`${tableHeadCell} text-right`}>{t('logs.requests.cost')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((row) => (
          <tr key={row.id} className={tableRow}>
            <td className={`${cell} whitespace-nowrap tabular-nums`}>{shownTime(row.ts, language)}</td>
            <td className={`${cell} break-words`}>
              <Name text={row.model} />
            </td>
            <td className={`${cell} whitespace-nowrap text-right tabular-nums`}>
              {shownCount(row.tokensIn, language)}
              <span className={muted}>{' / '}</span>
              {shownCount(row.tokensOut, language)}
            </td>
            <td className={`${cell} text-right tabular-nums`}>
              {row.recall > 0 ? <span className="text-tarvo-accent">{shownCount(row.recall, language)}</span> : MISSING}
            </td>
            <td className={`${cell} whitespace-nowrap text-right tabular-nums`}>{formatCostPrecise(row.cost)}</td>
          </tr>
        ))}
      </tbody>
    </LogPage>
  );
}
