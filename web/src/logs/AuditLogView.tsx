// The audit log: the signed-in user's latest 2000 events, exported as CSV. An export made here is
// listed on the next visit.
import { useCallback } from 'react';
import { useT } from '../i18n/useT';
import { listAuditEvents } from '../lib/reports/auditService';
import { auditLogCsv } from '../lib/reports/logCsv';
import { AUDIT_LOG_LIMIT, MISSING } from '../lib/persistence/logs';
import { cell, LogPage, shownTime, tableHeadCell, tableRow, useLogRows } from './logParts';

// The categories with a label of their own and their colour; any other is shown as stored.
const CATEGORY_COLOURS: Readonly<Record<string, string>> = {
  auth: 'text-tarvo-accent',
  export: 'text-tarvo-success',
  settings: 'text-tarvo-warning',
  data: 'text-tarvo-light-text dark:text-tarvo-dark-text',
  security: 'text-tarvo-danger',
};

export function AuditLogView() {
  const { t, language } = useT();
  const read = useCallback(() => listAuditEvents(AUDIT_LOG_LIMIT), []);
  const { rows, status } = useLogRows(read, {
    fileLead: 'audit-log-',
    action: 'export.csv.audit',
    build: auditLogCsv,
  });
  return (
    <LogPage
      testId="audit-log"
      title={t('logs.audit.viewTitle')}
      intro={t('logs.audit.intro')}
      exportLabel={t('logs.audit.exportCsv')}
      emptyText={t('logs.audit.empty')}
      {...status}
      columns={['20%', '16%', '28%', '36%']}
    >
      <thead>
        <tr>
          <th className={`${tableHeadCell} text-left`}>{t('logs.audit.timestamp')}</th>
          <th className={`${tableHeadCell} text-left`}>{t('logs.audit.category')}</th>
          <th className={`${tableHeadCell} text-left`}>{t('logs.audit.action')}</th>
          <th className={`${tableHeadCell} text-left`}>{t('logs.audit.details')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((event) => {
          const known = Object.hasOwn(CATEGORY_COLOURS, event.category);
          return (
            <tr key={event.id} className={tableRow}>
              <td className={`${cell} whitespace-nowrap tabular-nums`}>{shownTime(event.ts, language, true)}</td>
              <td className={`${cell} whitespace-nowrap font-medium ${known ? CATEGORY_COLOURS[event.category] : ''}`}>
                {known ? t(`logs.audit.categories.${event.category}`) : <bdi>{event.category}</bdi>}
              </td>
              <td className={`${cell} break-all font-mono text-xs`}>
                <bdi>{event.action}</bdi>
              </td>
              <td className={`${cell} break-words`}>{event.details ? <bdi>{event.details}</bdi> : MISSING}</td>
            </tr>
          );
        })}
      </tbody>
    </LogPage>
  );
}
