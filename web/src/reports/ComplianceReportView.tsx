// The compliance export: the ESRS E1 facts of the chosen period, previewed, written as an XBRL
// instance or as CSV.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { logAuditEvent } from '../lib/reports/auditService';
import {
  buildComplianceCsv,
  buildEsrsXbrl,
  reportPeriodRange,
  type ComplianceInput,
  type CompliancePeriod,
} from '../lib/reports/compliance';
import type { DashboardSnapshot } from '../lib/usage/dashboardSnapshot';
import { save } from '../shell/dialog';
import { writeTextFile } from '../shell/fileSystem';
import { useSettingsStore } from '../stores/settingsStore';
import {
  ActionButton,
  tableCard,
  failureText,
  muted,
  PageSpinner,
  PeriodChoice,
  ReportPage,
  StatusBoxes,
  todayUtc,
  useSnapshot,
} from './reportParts';

const PERIOD_KEYS: Readonly<Record<CompliancePeriod, string>> = {
  month: 'reports.compliance.thisMonth',
  year: 'reports.compliance.thisYear',
  total: 'reports.compliance.allTime',
};

export function complianceInput(
  snapshot: DashboardSnapshot,
  period: CompliancePeriod,
  user: { userName: string; userEmail: string },
): ComplianceInput {
  const { start, end } = reportPeriodRange(period);
  const summary = period === 'month' ? snapshot.billing.month : snapshot.billing.total;
  const env = snapshot.environment;
  return {
    ...user,
    organisation: snapshot.plan?.companyName || user.userName || user.userEmail,
    periodStart: start,
    periodEnd: end,
    totals: {
      energyKwh: env.energyKwh,
      co2Kg: env.co2Kg,
      waterLiters: env.waterLiters,
      gpuHours: env.gpuHours,
      datacenterAreaM2: env.datacenterAreaM2,
      tokensUsed: summary.tokensUsed,
      requestCount: summary.requestCount,
    },
  };
}

type Kind = 'xbrl' | 'csv';

export function ComplianceReportView() {
  const { t } = useT();
  const user = useSettingsStore(useShallow((s) => ({ userName: s.userName, userEmail: s.userEmail })));
  const { snapshot } = useSnapshot();
  const [period, setPeriod] = useState<CompliancePeriod>('year');
  const [busy, setBusy] = useState<Kind | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);

  if (snapshot === null) return <PageSpinner />;
  const input = complianceInput(snapshot, period, user);
  const { rows } = buildEsrsXbrl(input);

  const write = async (kind: Kind) => {
    setBusy(kind);
    setError(null);
    try {
      const contents = kind === 'xbrl' ? buildEsrsXbrl(input).xml : buildComplianceCsv(input);
      const name = `compliance-esrs-e1-${todayUtc()}`;
      const path = await save(
        kind === 'xbrl'
          ? { defaultPath: `${name}.xbrl`, filters: [{ name: 'XBRL', extensions: ['xbrl', 'xml'] }] }
          : { defaultPath: `${name}.csv`, filters: [{ name: 'CSV', extensions: ['csv'] }] },
      );
      if (path === null) return;
      await writeTextFile(path, contents);
      setSavedPath(path);
      void logAuditEvent('export', `export.${kind}.compliance`, `period=${period}`);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(null);
    }
  };

  const th = `px-2 py-1.5 text-xs font-medium ${muted}`;
  return (
    <ReportPage
      scope="account"
      title={t('reports.compliance.viewTitle')}
      description={t('reports.compliance.intro')}
      actions={
        <div className="flex flex-wrap items-center gap-3">
          <PeriodChoice
            label={t('reports.compliance.period')}
            value={period}
            onChange={setPeriod}
            options={(Object.keys(PERIOD_KEYS) as CompliancePeriod[]).map((value) => ({ value, label: t(PERIOD_KEYS[value]) }))}
          />
          <ActionButton
            label={t('reports.compliance.generateXbrl')}
            busyLabel={t('reports.compliance.generating')}
            busy={busy === 'xbrl'}
            disabled={busy !== null}
            onClick={() => void write('xbrl')}
          />
          <ActionButton
            label={t('reports.compliance.generateCsv')}
            busyLabel={t('reports.compliance.generating')}
            busy={false}
            disabled={busy !== null}
            onClick={() => void write('csv')}
          />
        </div>
      }
    >
      <StatusBoxes error={error} savedPath={savedPath} savedLabel={t('reports.compliance.savedTo')} />
      <section>
        <h2 className="text-sm font-semibold">{t('reports.compliance.previewTitle')}</h2>
        <p className={`mb-2 text-xs ${muted}`}>{t('reports.compliance.previewNote')}</p>
        <table className={`${tableCard} w-full text-sm`} data-testid="compliance-preview">
          <thead>
            <tr>
              <th className={`${th} text-left`}>{t('reports.compliance.elementHeader')}</th>
              <th className={`${th} text-right`}>{t('reports.compliance.valueHeader')}</th>
              <th className={`${th} text-left`}>{t('reports.compliance.unitHeader')}</th>
              <th className={`${th} text-left`}>{t('reports.compliance.contextHeader')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.element}>
                <td className="px-2 py-1.5 font-mono text-xs">{row.element}</td>
                <td className="px-2 py-1.5 text-right font-mono tabular-nums">{row.value}</td>
                <td className="px-2 py-1.5">{row.unit}</td>
                <td className="px-2 py-1.5 font-mono text-xs">{`${input.periodStart} / ${input.periodEnd}`}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    </ReportPage>
  );
}
